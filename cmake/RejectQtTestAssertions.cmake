# Fails when a test source uses a QtTest assertion macro. Under GoogleTest those macros report to
# QtTest's own result system, which never runs: a failing QVERIFY or QTRY_ wait passes silently.
# Tests wait with runyard::test::waitFor and check with ASSERT_/EXPECT_ instead.
# Run as: cmake -DSTAMP=<file> -DSOURCES=<a|b|...> -P RejectQtTestAssertions.cmake
set(pattern "(^|[^A-Za-z0-9_])(QVERIFY|QVERIFY2|QVERIFY_THROWS_EXCEPTION|QVERIFY_THROWS_NO_EXCEPTION|QCOMPARE|QCOMPARE_[A-Z]+|QTRY_[A-Z_]+|QFAIL|QSKIP|QEXPECT_FAIL|QFETCH|QTEST)[ \t]*\\(")
set(found "")
string(REPLACE "|" ";" SOURCES "${SOURCES}")
foreach(source IN LISTS SOURCES)
  file(STRINGS "${source}" lines REGEX "${pattern}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "QtTest assertion macros never fail under GoogleTest; use runyard::test::waitFor "
                      "with ASSERT_/EXPECT_ instead:${found}")
endif()
file(TOUCH "${STAMP}")
