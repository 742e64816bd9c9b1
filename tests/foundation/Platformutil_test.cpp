#include "foundation/Platformutil.h"

#include <gtest/gtest.h>

#include "foundation/Kernel32dllfun.h"
#include "foundation/Ntdlldllfun.h"
#include "foundation/Shell32dllfun.h"

namespace {

// Leaves the real platform and real tables behind for every other test.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override
    {
        ResetAll();
        DetectPlatform();
    }
    static void ResetAll()
    {
        ResetPlatformStateForTest();
        ResetKernel32ApiTableForTest();
        ResetShell32ApiTableForTest();
        ResetNtDllApiTableForTest();
    }
};

TEST_F(PlatformTest, TheTestMachineIsAn64BitNtSystem)
{
    EXPECT_TRUE(IsNtFamily());
    EXPECT_TRUE(Is64BitProcessor());
    EXPECT_NE(GetOsVersionCode(), OS_UNKNOWN);
    EXPECT_NE(GetKernel32ApiTableForTest(), nullptr);
    EXPECT_NE(GetShell32ApiTableForTest(), nullptr);
}

}  // namespace
