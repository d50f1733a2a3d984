// The codes of plugin-host check's findings. They are part of its interface:
// authors look them up in the manual and scripts match on them, so a code is
// never renamed.
#pragma once

#include "tools/plugin-host/check/check.h"

namespace check {

// The files.
inline constexpr CheckCode kNotAFile{"not-a-file", Severity::Error};
// Covers a status that cannot be obtained, a failed open and a read that breaks off midway; in the
// last case the bytes already read are dropped.
inline constexpr CheckCode kUnreadableFile{"unreadable-file", Severity::Error};
// Decided from the size alone, before the file is opened.
inline constexpr CheckCode kFileTooLarge{"file-too-large", Severity::Error};
// A name that differs only in case is flagged even when the expected file exists. An added `.txt`
// or a name up to two edits away is flagged only when it is missing.
inline constexpr CheckCode kNearMissFileName{"near-miss-file-name", Severity::Error};
// Stands in for the findings on single lines, which are discarded when this one is raised. It
// needs no section to have been read and at least half of the sampled byte pairs to hold exactly
// one NUL.
inline constexpr CheckCode kUtf16WithoutBom{"utf16-without-bom", Severity::Error};
// Raised only for a file that starts with a byte order mark; its lines are still scanned and their
// findings kept.
inline constexpr CheckCode kOddLengthUtf16{"odd-length-utf16", Severity::Warning};
inline constexpr CheckCode kNoSection{"no-section", Severity::Error};
// The lines.
inline constexpr CheckCode kUnknownSection{"unknown-section", Severity::Error};
inline constexpr CheckCode kShadowedSection{"shadowed-section", Severity::Error};
inline constexpr CheckCode kLineOutsideSection{"line-outside-section", Severity::Error};
inline constexpr CheckCode kUnknownKey{"unknown-key", Severity::Error};
inline constexpr CheckCode kShadowedKey{"shadowed-key", Severity::Error};
inline constexpr CheckCode kNoEquals{"no-equals", Severity::Error};
// The values.
inline constexpr CheckCode kEmptyValue{"empty-value", Severity::Error};
inline constexpr CheckCode kNotANumber{"not-a-number", Severity::Error};
// The severity decides which counter a finding goes to, but a single warning is enough for exit
// status 1.
inline constexpr CheckCode kTextAfterNumber{"text-after-number", Severity::Warning};
inline constexpr CheckCode kCommentInValue{"comment-in-value", Severity::Warning};
inline constexpr CheckCode kNotAWholeNumber{"not-a-whole-number", Severity::Error};
inline constexpr CheckCode kDecimalComma{"decimal-comma", Severity::Error};
inline constexpr CheckCode kNumberWraps{"number-wraps", Severity::Error};
inline constexpr CheckCode kValueTooLong{"value-too-long", Severity::Error};
inline constexpr CheckCode kUnitCountOutOfRange{"unit-count-out-of-range", Severity::Error};
inline constexpr CheckCode kPanelOutOfRange{"panel-out-of-range", Severity::Error};
inline constexpr CheckCode kPanelModuleOutput{"panel-module-output", Severity::Error};
inline constexpr CheckCode kPanelSameIndex{"panel-same-index", Severity::Error};
// The pantographs: an author may mean these.
inline constexpr CheckCode kOffsetNegative{"offset-negative", Severity::Warning};
inline constexpr CheckCode kOffsetNotFinite{"offset-not-finite", Severity::Warning};
inline constexpr CheckCode kOffsetOutOfOrder{"offset-out-of-order", Severity::Warning};
inline constexpr CheckCode kOffsetRepeated{"offset-repeated", Severity::Warning};

// Kept by hand: a constant added above is missing from this list until its address is entered
// here. The entries point at the same objects that findings refer to, so codes can be matched by
// address as well as by name.
inline constexpr const CheckCode* kAllCodes[] = {&kNotAFile, &kUnreadableFile, &kFileTooLarge, &kNearMissFileName,
    &kUtf16WithoutBom, &kOddLengthUtf16, &kNoSection, &kUnknownSection, &kShadowedSection, &kLineOutsideSection,
    &kUnknownKey, &kShadowedKey, &kNoEquals, &kEmptyValue, &kNotANumber, &kTextAfterNumber, &kCommentInValue,
    &kNotAWholeNumber, &kDecimalComma, &kNumberWraps, &kValueTooLong, &kUnitCountOutOfRange, &kPanelOutOfRange,
    &kPanelModuleOutput, &kPanelSameIndex, &kOffsetNegative, &kOffsetNotFinite, &kOffsetOutOfOrder, &kOffsetRepeated};

} // namespace check
