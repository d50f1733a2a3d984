// Shared test main. Under Wine a crash must fail the test at once rather than
// wait on an error dialog that nobody will close.
#include <gtest/gtest.h>

#if defined(_WIN32)
extern "C" __declspec(dllimport) unsigned int __stdcall SetErrorMode(unsigned int mode);
#endif

int main(int argc, char** argv)
{
#if defined(_WIN32)
    constexpr unsigned int failCriticalErrors = 0x0001;
    constexpr unsigned int noGpFaultErrorBox = 0x0002;
    constexpr unsigned int noOpenFileErrorBox = 0x8000;
    SetErrorMode(failCriticalErrors | noGpFaultErrorBox | noOpenFileErrorBox);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
