// The three states of a run's target volume that every run (drive plan,
// cloud plan, phone backup, restore) answers alike: its free space cannot be
// read, it has too few free bytes, it has room. Each run's tests walk this
// table with their own run.
#pragma once
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/Faultyfilesystem.h"

enum class ROOM_CASE { QUERY_FAILS, TOO_LITTLE, ENOUGH };
enum class ROOM_ANSWER { REFUSED_WITH_ERROR, REFUSED_NO_SPACE, WENT_AHEAD, SOMETHING_ELSE };

inline void PrintTo(ROOM_ANSWER a, std::ostream* os) {
  const char* names[] = {"refused with the error", "refused for want of space", "went ahead", "something else"};
  *os << names[static_cast<int>(a)];
}

struct ROOM_CASE_ROW {
  const char* Name;
  ROOM_CASE Case;
  ROOM_ANSWER Answer;
};

inline std::vector<ROOM_CASE_ROW> RoomCases() {
  return {
      {"free space cannot be read", ROOM_CASE::QUERY_FAILS, ROOM_ANSWER::REFUSED_WITH_ERROR},
      {"too few free bytes", ROOM_CASE::TOO_LITTLE, ROOM_ANSWER::REFUSED_NO_SPACE},
      {"room enough", ROOM_CASE::ENOUGH, ROOM_ANSWER::WENT_AHEAD},
  };
}

// The error a staged failed query answers.
const DWORD kRoomQueryError = ERROR_NOT_READY;

// Stages the case on the volume at root: its query fails, or it has no free
// byte left; a volume with room is left as it is.
inline void StageRoomCase(clFaultyFileSystem& fs, const std::wstring& root, ROOM_CASE c) {
  if (c == ROOM_CASE::QUERY_FAILS) fs.FailFreeSpaceQuery(root, kRoomQueryError);
  if (c == ROOM_CASE::TOO_LITTLE) fs.FillUpAfter(root, 0);
}

// What the run answered, from the alerts it showed and whether it wrote its
// trace: the failed query names the root and the error as a failed item does.
inline ROOM_ANSWER ReadRoomAnswer(const std::vector<std::wstring>& alerts, const std::wstring& noSpaceText,
                                  const std::wstring& root, bool wroteTrace) {
  const std::wstring queryAlert = L"Failed: 1\r\n" + root + L"     ErrorCode : " + std::to_wstring(kRoomQueryError);
  if (alerts == std::vector<std::wstring>{queryAlert} && !wroteTrace) return ROOM_ANSWER::REFUSED_WITH_ERROR;
  if (alerts == std::vector<std::wstring>{noSpaceText} && !wroteTrace) return ROOM_ANSWER::REFUSED_NO_SPACE;
  if (alerts.empty() && wroteTrace) return ROOM_ANSWER::WENT_AHEAD;
  return ROOM_ANSWER::SOMETHING_ELSE;
}
