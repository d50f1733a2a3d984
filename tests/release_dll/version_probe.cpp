// Reads a file's version resource through the functions Explorer's Details
// page uses, and prints what they give.
// Usage: version_probe FILE
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The block name 040904B0 selects US English with the Unicode code page, so strings stored only
// under another language come back as "(none)". The text found lies inside `block`; the returned
// string is a copy that doesn't depend on it.
std::wstring value(const std::vector<unsigned char>& block, const wchar_t* name)
{
    void* text = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &text, &length) || length == 0)
        return L"(none)";
    return static_cast<const wchar_t*>(text);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: version_probe FILE\n");
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    std::vector<unsigned char> block(size);
    // The size is tested first: a file without a version resource gives 0, and the second call is
    // then skipped, with an empty buffer never handed over. Either failure exits with 1, wrong
    // usage with 2.
    if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, block.data())) {
        std::fprintf(stderr, "no version information (error %lu)\n", GetLastError());
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength)) {
        std::fprintf(stderr, "no fixed version information\n");
        return 1;
    }
    // Each DWORD packs two 16-bit parts of a four-part version. A most significant half of
    // 0x00010002 prints as 1.2, and the least significant half supplies the last two numbers.
    auto high = [](DWORD word) { return static_cast<unsigned>(HIWORD(word)); };
    auto low = [](DWORD word) { return static_cast<unsigned>(LOWORD(word)); };
    std::printf("file %u.%u.%u.%u, product %u.%u.%u.%u, type %lu\n", high(fixed->dwFileVersionMS),
        low(fixed->dwFileVersionMS), high(fixed->dwFileVersionLS), low(fixed->dwFileVersionLS),
        high(fixed->dwProductVersionMS), low(fixed->dwProductVersionMS), high(fixed->dwProductVersionLS),
        low(fixed->dwProductVersionLS), fixed->dwFileType);
    for (const wchar_t* name : {L"ProductName", L"FileDescription", L"FileVersion", L"ProductVersion"})
        std::printf("%ls: %ls\n", name, value(block, name).c_str());
    return 0;
}
