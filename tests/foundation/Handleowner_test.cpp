// Handle owners close exactly once: at scope end, on reset and after a move
// only in the new owner; a released handle stays open for the caller.
#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

#include "foundation/Handleowner.h"

namespace {

bool IsOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != FALSE;
}

HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

}  // namespace

TEST(HandleOwner, ClosesAtScopeEndAndOnReset) {
  HANDLE first = NewEvent();
  HANDLE second = NewEvent();
  {
    clKernelHandle owner(first);
    EXPECT_TRUE(owner.Valid());
    owner.Reset(second);
    EXPECT_FALSE(IsOpen(first));
    EXPECT_TRUE(IsOpen(second));
  }
  EXPECT_FALSE(IsOpen(second));
}

TEST(HandleOwner, MoveLeavesOneOwnerAndReleaseHandsOver) {
  HANDLE h = NewEvent();
  clKernelHandle a(h);
  clKernelHandle b(std::move(a));
  EXPECT_FALSE(a.Valid());
  EXPECT_EQ(b.Get(), h);
  a = std::move(b);
  EXPECT_EQ(a.Get(), h);
  HANDLE released = a.Release();
  EXPECT_FALSE(a.Valid());
  a.Reset();
  EXPECT_TRUE(IsOpen(released));
  CloseHandle(released);
}

TEST(HandleOwner, InvalidValuesAreNotClosed) {
  // CreateFileW's failure value and a null handle both mean "nothing held".
  clFileHandle missing(
      CreateFileW(L"C:\\no\\such\\folder\\file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(missing.Valid());
  clKernelHandle null(nullptr);
  EXPECT_FALSE(null.Valid());
  WIN32_FIND_DATAW data;
  clFindHandle find(FindFirstFileW(L"C:\\no\\such\\folder\\*", &data));
  EXPECT_FALSE(find.Valid());
}

TEST(HandleOwner, ReceiveClosesTheOldHandleFirst) {
  HANDLE old = NewEvent();
  clKernelHandle owner(old);
  HANDLE* slot = owner.Receive();
  EXPECT_FALSE(IsOpen(old));
  EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), slot, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(owner.Valid());
}
