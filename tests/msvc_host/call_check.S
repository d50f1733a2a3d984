/* A call into the module that checks what the Windows x64 convention asks of
 * a callee: RBX, RBP, RSI, RDI, R12-R15 and XMM6-XMM15 as they were, the stack
 * pointer back where it was, the direction flag clear, and the control bits
 * of MXCSR and the x87 control word unchanged.
 *
 *   uint64_t mc_checked_call(uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4,
 *                            const void* function, McCallCheck* check);
 *
 * Calls function(a1, a2, a3, a4) with every callee-saved register holding a
 * value of its own, stores in check->violations one bit per rule broken (the
 * order of kViolationNames in host.c) and in check->rax what the function
 * returned, and returns that too. The caller's registers and state are given
 * back whatever the function did. One thread only: the state lives in static
 * storage, so that a callee that moves the stack pointer cannot lose it. */

    .text
    .globl mc_checked_call
mc_checked_call:
    movq 40(%rsp), %rax
    movq %rax, target(%rip)
    movq 48(%rsp), %rax
    movq %rax, check(%rip)

    /* The caller's callee-saved state, given back at the end. */
    movq %rbx, saved+0(%rip)
    movq %rbp, saved+8(%rip)
    movq %rsi, saved+16(%rip)
    movq %rdi, saved+24(%rip)
    movq %r12, saved+32(%rip)
    movq %r13, saved+40(%rip)
    movq %r14, saved+48(%rip)
    movq %r15, saved+56(%rip)
    movdqu %xmm6, savedXmm+0(%rip)
    movdqu %xmm7, savedXmm+16(%rip)
    movdqu %xmm8, savedXmm+32(%rip)
    movdqu %xmm9, savedXmm+48(%rip)
    movdqu %xmm10, savedXmm+64(%rip)
    movdqu %xmm11, savedXmm+80(%rip)
    movdqu %xmm12, savedXmm+96(%rip)
    movdqu %xmm13, savedXmm+112(%rip)
    movdqu %xmm14, savedXmm+128(%rip)
    movdqu %xmm15, savedXmm+144(%rip)
    fnstcw x87Before(%rip)
    stmxcsr mxcsrBefore(%rip)

    /* A value of its own in every register the callee must preserve. */
    movq canaries+0(%rip), %rbx
    movq canaries+8(%rip), %rbp
    movq canaries+16(%rip), %rsi
    movq canaries+24(%rip), %rdi
    movq canaries+32(%rip), %r12
    movq canaries+40(%rip), %r13
    movq canaries+48(%rip), %r14
    movq canaries+56(%rip), %r15
    movdqu canaryXmm+0(%rip), %xmm6
    movdqu canaryXmm+16(%rip), %xmm7
    movdqu canaryXmm+32(%rip), %xmm8
    movdqu canaryXmm+48(%rip), %xmm9
    movdqu canaryXmm+64(%rip), %xmm10
    movdqu canaryXmm+80(%rip), %xmm11
    movdqu canaryXmm+96(%rip), %xmm12
    movdqu canaryXmm+112(%rip), %xmm13
    movdqu canaryXmm+128(%rip), %xmm14
    movdqu canaryXmm+144(%rip), %xmm15

    /* 32 bytes of home space for the callee, and the stack 16-byte aligned at the call. */
    subq $40, %rsp
    movq %rsp, rspBefore(%rip)
    call *target(%rip)
    movq %rax, raxAfter(%rip)
    movq %rsp, rspAfter(%rip)
    movq rspBefore(%rip), %rsp
    pushfq
    popq %rax
    movq %rax, flagsAfter(%rip)
    fnstcw x87After(%rip)
    stmxcsr mxcsrAfter(%rip)

    xorl %r10d, %r10d
.macro check_register register, offset, bit
    cmpq canaries+\offset(%rip), \register
    je 1f
    orl $(1 << \bit), %r10d
1:
.endm
    check_register %rbx, 0, 0
    check_register %rbp, 8, 1
    check_register %rsi, 16, 2
    check_register %rdi, 24, 3
    check_register %r12, 32, 4
    check_register %r13, 40, 5
    check_register %r14, 48, 6
    check_register %r15, 56, 7
.macro check_xmm register, offset, bit
    movdqu canaryXmm+\offset(%rip), %xmm0
    pcmpeqb \register, %xmm0
    pmovmskb %xmm0, %eax
    cmpl $0xffff, %eax
    je 1f
    orl $(1 << \bit), %r10d
1:
.endm
    check_xmm %xmm6, 0, 8
    check_xmm %xmm7, 16, 9
    check_xmm %xmm8, 32, 10
    check_xmm %xmm9, 48, 11
    check_xmm %xmm10, 64, 12
    check_xmm %xmm11, 80, 13
    check_xmm %xmm12, 96, 14
    check_xmm %xmm13, 112, 15
    check_xmm %xmm14, 128, 16
    check_xmm %xmm15, 144, 17

    movq rspAfter(%rip), %rax
    cmpq rspBefore(%rip), %rax
    je 1f
    orl $(1 << 18), %r10d
1:
    /* The direction flag, bit 10 of RFLAGS. */
    testq $0x400, flagsAfter(%rip)
    jz 1f
    orl $(1 << 19), %r10d
1:
    /* MXCSR's control bits (6-15); bits 0-5 are flags that any arithmetic raises. */
    movl mxcsrAfter(%rip), %eax
    xorl mxcsrBefore(%rip), %eax
    testl $0xffc0, %eax
    jz 1f
    orl $(1 << 20), %r10d
1:
    /* The x87 control word: exception masks, precision and rounding. */
    movzwl x87After(%rip), %eax
    movzwl x87Before(%rip), %ecx
    xorl %ecx, %eax
    testl $0x1f3f, %eax
    jz 1f
    orl $(1 << 21), %r10d
1:

    /* The caller's state back, whatever the callee left. */
    cld
    ldmxcsr mxcsrBefore(%rip)
    fldcw x87Before(%rip)
    movq saved+0(%rip), %rbx
    movq saved+8(%rip), %rbp
    movq saved+16(%rip), %rsi
    movq saved+24(%rip), %rdi
    movq saved+32(%rip), %r12
    movq saved+40(%rip), %r13
    movq saved+48(%rip), %r14
    movq saved+56(%rip), %r15
    movdqu savedXmm+0(%rip), %xmm6
    movdqu savedXmm+16(%rip), %xmm7
    movdqu savedXmm+32(%rip), %xmm8
    movdqu savedXmm+48(%rip), %xmm9
    movdqu savedXmm+64(%rip), %xmm10
    movdqu savedXmm+80(%rip), %xmm11
    movdqu savedXmm+96(%rip), %xmm12
    movdqu savedXmm+112(%rip), %xmm13
    movdqu savedXmm+128(%rip), %xmm14
    movdqu savedXmm+144(%rip), %xmm15

    movq check(%rip), %rcx
    movl %r10d, 0(%rcx)
    movq raxAfter(%rip), %rax
    movq %rax, 8(%rcx)
    addq $40, %rsp
    ret

    .data
    .p2align 4
canaries:
    .quad 0x5ab1e0000000b001, 0x5ab1e0000000b002, 0x5ab1e0000000b003, 0x5ab1e0000000b004
    .quad 0x5ab1e0000000b005, 0x5ab1e0000000b006, 0x5ab1e0000000b007, 0x5ab1e0000000b008
canaryXmm:
    .quad 0x1122334455667706, 0x8899aabbccddee06, 0x1122334455667707, 0x8899aabbccddee07
    .quad 0x1122334455667708, 0x8899aabbccddee08, 0x1122334455667709, 0x8899aabbccddee09
    .quad 0x112233445566770a, 0x8899aabbccddee0a, 0x112233445566770b, 0x8899aabbccddee0b
    .quad 0x112233445566770c, 0x8899aabbccddee0c, 0x112233445566770d, 0x8899aabbccddee0d
    .quad 0x112233445566770e, 0x8899aabbccddee0e, 0x112233445566770f, 0x8899aabbccddee0f
saved:
    .zero 64
savedXmm:
    .zero 160
target:
    .quad 0
check:
    .quad 0
rspBefore:
    .quad 0
rspAfter:
    .quad 0
raxAfter:
    .quad 0
flagsAfter:
    .quad 0
mxcsrBefore:
    .long 0
mxcsrAfter:
    .long 0
x87Before:
    .short 0
x87After:
    .short 0
