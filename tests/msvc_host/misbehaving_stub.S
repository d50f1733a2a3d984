/* A stand-in MainCircuit.dll that breaks the Windows x64 calling convention
 * on request, for the host's call check to catch. SetPower(n) picks the fault
 * of every later Elapse: 0 none, 1-8 RBX, RBP, RSI, RDI, R12-R15 lost, 9-18
 * XMM6-XMM15 lost, 19 the stack pointer 8 bytes off, 20 the direction flag
 * left set, 21 MXCSR rounding changed, 22 x87 rounding changed, 23 the record
 * pointer not returned in RAX. Every other export does nothing;
 * GetPluginVersion answers 0x20000. */

    .text
    .globl Load, Dispose, GetPluginVersion, SetVehicleSpec, Initialize, Elapse, SetPower, SetBrake
    .globl SetReverser, KeyDown, KeyUp, HornBlow, DoorOpen, DoorClose, SetSignal, SetBeaconData
Load:
Dispose:
SetVehicleSpec:
Initialize:
SetBrake:
SetReverser:
KeyDown:
KeyUp:
HornBlow:
DoorOpen:
DoorClose:
SetSignal:
SetBeaconData:
    ret

GetPluginVersion:
    movl $0x20000, %eax
    ret

SetPower:
    movl %ecx, fault(%rip)
    ret

/* Elapse(HandleSet* result in RCX, TrainState* in RDX, panel in R8, sound in R9). */
Elapse:
    movl fault(%rip), %eax
    cmpl $23, %eax
    ja 1f
    leaq faults(%rip), %r10
    jmp *(%r10, %rax, 8)
1:
    movq %rcx, %rax
    ret

.macro lose register
    xorq \register, \register
    movq %rcx, %rax
    ret
.endm
.macro lose_xmm register
    pxor \register, \register
    movq %rcx, %rax
    ret
.endm
loseRbx: lose %rbx
loseRbp: lose %rbp
loseRsi: lose %rsi
loseRdi: lose %rdi
loseR12: lose %r12
loseR13: lose %r13
loseR14: lose %r14
loseR15: lose %r15
loseXmm6: lose_xmm %xmm6
loseXmm7: lose_xmm %xmm7
loseXmm8: lose_xmm %xmm8
loseXmm9: lose_xmm %xmm9
loseXmm10: lose_xmm %xmm10
loseXmm11: lose_xmm %xmm11
loseXmm12: lose_xmm %xmm12
loseXmm13: lose_xmm %xmm13
loseXmm14: lose_xmm %xmm14
loseXmm15: lose_xmm %xmm15
moveStack:
    movq %rcx, %rax
    popq %r11
    subq $8, %rsp
    jmp *%r11
leaveDirectionSet:
    std
    movq %rcx, %rax
    ret
changeMxcsr:
    stmxcsr scratch(%rip)
    xorl $0x6000, scratch(%rip)
    ldmxcsr scratch(%rip)
    movq %rcx, %rax
    ret
changeX87:
    fnstcw scratch(%rip)
    xorw $0x0c00, scratch(%rip)
    fldcw scratch(%rip)
    movq %rcx, %rax
    ret
loseResultPointer:
    xorl %eax, %eax
    ret
behave:
    movq %rcx, %rax
    ret

    .data
    .p2align 3
faults:
    .quad behave, loseRbx, loseRbp, loseRsi, loseRdi, loseR12, loseR13, loseR14, loseR15
    .quad loseXmm6, loseXmm7, loseXmm8, loseXmm9, loseXmm10, loseXmm11, loseXmm12, loseXmm13, loseXmm14, loseXmm15
    .quad moveStack, leaveDirectionSet, changeMxcsr, changeX87, loseResultPointer
fault:
    .long 0
scratch:
    .long 0
