#pragma once
// Tests of permissions mean nothing as root, which may write anywhere. Where the suite runs as root
// such a test runs itself again as the unprivileged user `nobody`:
//
//     if (::geteuid() == 0) return runCurrentTestAsNobody();
#include <string>

namespace runyard::test {

// Runs the current test again, alone, in a fresh copy of this test program whose user and groups are
// `nobody`'s, and fails the current test unless that run passes. Its output goes to this one's.
void runCurrentTestAsNobody();

} // namespace runyard::test
