/*
 * Builds the coloured labels and writes finished lines. Colour hangs on one cached terminal test,
 * and both printers share one writer that sends text and newline in a single fwrite.
 */
#include "runyard-cli/console/ConsoleOutput.h"

#include <unistd.h>

#include <cstdio>

namespace runyard::cli {

bool stdoutIsTerminal() {
    // A local static is initialised once, even with several threads calling, so the answer cannot
    // change between two pieces of one line.
    static const bool terminal = isatty(STDOUT_FILENO) != 0;
    return terminal;
}

std::string styled(std::string_view code, std::string_view text) {
    if (!stdoutIsTerminal()) return std::string(text);
    std::string out;
    out.reserve(code.size() + text.size() + ansi::reset.size());
    out.append(code).append(text).append(ansi::reset);
    return out;
}

std::string styledPrefix(std::string_view code, std::string_view label, std::string_view message) {
    std::string out = styled(code, label);
    out += ' ';
    out.append(message);
    return out;
}

std::string styledError(std::string_view message) {
    return styledPrefix(ansi::red, "Error:", message);
}
std::string styledSuccess(std::string_view message) {
    return styledPrefix(ansi::green, "\u2713", message);
}
std::string styledWarning(std::string_view message) {
    return styledPrefix(ansi::yellow, "\u26A0", message);
}

namespace {

void writeLine(FILE* stream, std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stream);
    // Without the flush, a piped stdout would hold lines back in its buffer, and they could appear
    // after later lines on stderr.
    std::fflush(stream);
}

} // namespace

void printLine(std::string_view text) {
    writeLine(stdout, text);
}
void printErrorLine(std::string_view text) {
    writeLine(stderr, text);
}

} // namespace runyard::cli
