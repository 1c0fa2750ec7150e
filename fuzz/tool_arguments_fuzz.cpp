// The words of an orna command line, separated by NUL bytes: parsed as the
// tool parses them, and each word escaped as the table and the JSON show it.
// What must hold: a line the parser accepts is one of the four commands with
// its operands and every value within its range; a usage error is one line of
// printable text, every outside word in it escaped; an escaped word is
// well-formed UTF-8 with no control character and gives every byte back, and
// as JSON it is a string by RFC 8259 that gives every byte back too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "command_line.h"
#include "escape_decoding.h"
#include "escaping.h"
#include "fuzz_support.h"

namespace {

using orna::tool::CommandLine;

void checkEscapes(const std::string& word) {
    std::string back, why;
    const std::string shown = orna::tool::printable(word);
    if (!orna::test::wellFormedUtf8(shown)) orna::fuzz::fail("printable text is well-formed UTF-8");
    if (!orna::test::decodePrintable(shown, back, why) || back != word)
        orna::fuzz::fail("printable text gives its bytes back");
    const std::string json = orna::tool::jsonString(word);
    if (!orna::test::decodeJsonString(json, back, why) || back != word)
        orna::fuzz::fail("a JSON string gives its bytes back");
}

void checkAccepted(const CommandLine& c) {
    static const std::set<std::string> kCommands{"open", "convert", "view", "snapshot"};
    if (!kCommands.count(c.command)) orna::fuzz::fail("an accepted command is one of the four");
    if (c.command == "convert" ? c.operands.empty() : c.operands.size() != (c.command == "snapshot" ? 2u : 1u))
        orna::fuzz::fail("an accepted command has its operands");
    if (c.jobs < 0 || c.jobs > 4096) orna::fuzz::fail("-j within 1..4096");
    if (c.hasOutput && (c.output.empty() || c.operands.size() != 1)) orna::fuzz::fail("-o names one input's output");
    const orna::tool::SnapshotSettings& s = c.snapshot;
    if (s.tileWidth < 16 || s.tileWidth > 4096 || s.tileHeight < 16 || s.tileHeight > 4096)
        orna::fuzz::fail("tiles of 16 to 4096 pixels");
    if (s.pointSize < 1 || s.pointSize > 64) orna::fuzz::fail("points of 1 to 64 pixels");
    if (!(s.background >= 0.0 && s.background <= 1.0)) orna::fuzz::fail("a grey from 0 to 1");
    std::vector<int> layers = s.layers;
    std::sort(layers.begin(), layers.end());
    if (std::adjacent_find(layers.begin(), layers.end()) != layers.end()) orna::fuzz::fail("each layer once");
    if (!layers.empty() && (layers.front() < 0 || layers.back() > 9999)) orna::fuzz::fail("layers 0 to 9999");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words{"orna"};
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0) {
            word += static_cast<char>(data[i]);
            continue;
        }
        words.push_back(word);
        word.clear();
    }
    if (size > 0) words.push_back(word);
    std::vector<const char*> argv;
    argv.reserve(words.size());
    for (const std::string& w : words) argv.push_back(w.c_str());
    const CommandLine c = orna::tool::parseCommandLine(static_cast<int>(argv.size()), argv.data());

    if (!c.problem.empty()) {
        // Printed on a line of its own: the words a user typed never break it or reach the terminal raw.
        std::string back, why;
        if (!orna::test::decodePrintable(c.problem, back, why)) orna::fuzz::fail("a usage error is printable text");
    } else if (!c.help && !c.version && !c.command.empty()) {
        checkAccepted(c);
    }
    for (const std::string& w : words) checkEscapes(w);
    return 0;
}
