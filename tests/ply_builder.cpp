/*
 * Builds the header and the data as two separate strings and joins them only when the file is
 * asked for. Header calls go through line(), which also feeds declare(), so the element and
 * property lines become the layouts that recordOf() later encodes by. The first record, value or
 * raw data sets ended_, after which line() throws. Binary numbers go through put(), ASCII ones are
 * formatted in encode(). Vertex offsets are kept relative to the data, so they hold whatever
 * length the header has.
 */
#include "ply_builder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace orna::test {
namespace {

struct Type {
    const char* name;
    const char* sizedName;
    unsigned size;
    bool integer;
};

// Property::type and countType are indexes into this table, and put() takes size and signedness
// rules from the row. Both spellings of a type give the same index.
const Type kTypes[] = {
    {"char", "int8", 1, true},      {"uchar", "uint8", 1, true},     {"short", "int16", 2, true},
    {"ushort", "uint16", 2, true},  {"int", "int32", 4, true},       {"uint", "uint32", 4, true},
    {"float", "float32", 4, false}, {"double", "float64", 8, false}, {"long", "int64", 8, true},
    {"ulong", "uint64", 8, true},   {"bool", "bool", 1, true},
};

// An unknown name gives -1 instead of an error, so a header may declare a type that no record can
// be encoded with.
int typeNamed(const std::string& name) {
    for (std::size_t i = 0; i < sizeof kTypes / sizeof *kTypes; ++i)
        if (name == kTypes[i].name || name == kTypes[i].sizedName) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

PlyBuilder::PlyBuilder(PlyEncoding encoding, bool preamble) : encoding_(encoding) {
    if (!preamble) return;
    line("ply");
    switch (encoding) {
        case PlyEncoding::ascii: line("format ascii 1.0"); break;
        case PlyEncoding::binaryLittleEndian: line("format binary_little_endian 1.0"); break;
        case PlyEncoding::binaryBigEndian: line("format binary_big_endian 1.0"); break;
    }
}

PlyBuilder& PlyBuilder::line(const std::string& text) {
    // Checked before anything is appended, so a refused line leaves the header and the declared
    // elements as they were.
    if (ended_) throw std::logic_error("a header line after the data: " + text);
    header_ += text + lineEnd_;
    declare(text);
    return *this;
}

PlyBuilder& PlyBuilder::comment(const std::string& text) { return line("comment " + text); }

PlyBuilder& PlyBuilder::element(const std::string& name, std::uint64_t count) {
    return line("element " + name + " " + std::to_string(count));
}

PlyBuilder& PlyBuilder::element(const std::string& name, const std::string& count) {
    // An empty count leaves no trailing space. "element vertex" still has two words, so declare()
    // takes it as an element.
    return line("element " + name + (count.empty() ? "" : " " + count));
}

PlyBuilder& PlyBuilder::property(const std::string& typeAndName) { return line("property " + typeAndName); }

PlyBuilder& PlyBuilder::properties(const std::vector<std::string>& typesAndNames) {
    for (const std::string& p : typesAndNames) property(p);
    return *this;
}

PlyBuilder& PlyBuilder::lineEnd(const std::string& end) {
    // Earlier lines keep their ending: the constructor has already ended "ply" and the format line
    // with "\n" by the time this can be called.
    lineEnd_ = end;
    return *this;
}

PlyBuilder& PlyBuilder::withoutEndHeader() {
    endLine_ = false;
    return *this;
}

// Element and property lines by their words, as any reader splits them.
void PlyBuilder::declare(const std::string& text) {
    const std::vector<std::string> w = words(text);
    if (w.size() >= 2 && w[0] == "element") {
        elements_.push_back({w[1], {}});
    } else if (w.size() >= 3 && w[0] == "property" && !elements_.empty()) {
        Property p;
        // "property list uchar int idx" is five words. A shorter list line falls to the other
        // branch, where "list" is looked up as a type and gives -1.
        if (w[1] == "list" && w.size() >= 5) {
            p.list = true;
            p.countType = typeNamed(w[2]);
            p.type = typeNamed(w[3]);
            p.name = w[4];
        } else {
            p.type = typeNamed(w[1]);
            p.name = w[2];
        }
        elements_.back().properties.push_back(p);
    }
}

void PlyBuilder::endHeader() {
    if (ended_) return;
    if (endLine_) header_ += "end_header" + lineEnd_;
    ended_ = true;
}

PlyBuilder& PlyBuilder::record(const std::vector<double>& values) { return recordOf("vertex", values); }

PlyBuilder& PlyBuilder::recordOf(const std::string& element, const std::vector<double>& values) {
    // With several elements of one name the first one's properties are used, so a later line that
    // repeats the name without properties does not change the encoding.
    for (const Element& e : elements_)
        if (e.name == element) {
            endHeader();
            const bool vertex = element == "vertex";
            // Set at the first vertex record, so data of elements before the vertices is counted
            // in.
            if (vertex && vertexEnds_.empty()) vertexStart_ = data_.size();
            encode(e, values);
            if (vertex) vertexEnds_.push_back(data_.size());
            return *this;
        }
    throw std::logic_error("a record of no element: " + element);
}

PlyBuilder& PlyBuilder::data(const std::string& bytes) {
    endHeader();
    data_ += bytes;
    return *this;
}

PlyBuilder& PlyBuilder::value(const std::string& type, double number) {
    const int t = typeNamed(type);
    if (t < 0 || encoding_ == PlyEncoding::ascii) throw std::invalid_argument("no binary value of type " + type);
    endHeader();
    put(t, number);
    return *this;
}

void PlyBuilder::encode(const Element& element, const std::vector<double>& values) {
    std::size_t at = 0;
    const auto next = [&]() {
        if (at == values.size()) throw std::invalid_argument("too few values for a record of " + element.name);
        return values[at++];
    };
    // Spans the whole record, list items included, so ASCII tokens are parted by one space with
    // none at the line's start.
    bool first = true;
    for (const Property& p : element.properties) {
        if (p.type < 0 || (p.list && p.countType < 0))
            throw std::invalid_argument("no encoding for property " + p.name);
        const auto one = [&](int type, double value) {
            if (encoding_ == PlyEncoding::ascii) {
                char text[64];
                const auto written = std::to_chars(text, text + sizeof text, value);
                if (!first) data_ += ' ';
                data_.append(text, written.ptr);
            } else {
                put(type, value);
            }
            first = false;
        };
        if (p.list) {
            const double count = next();
            one(p.countType, count);
            // The values {3, 0, 1, 2} give the count 3 and the items 0, 1, 2. A count of 0 or
            // below takes no items.
            for (double i = 0; i < count; ++i) one(p.type, next());
        } else {
            one(p.type, next());
        }
    }
    if (at != values.size()) throw std::invalid_argument("too many values for a record of " + element.name);
    if (encoding_ == PlyEncoding::ascii) data_ += lineEnd_;
}

// Integers two's complement, floats IEEE 754, in the file's byte order.
void PlyBuilder::put(int type, double value) {
    const Type& t = kTypes[type];
    unsigned char bytes[8];
    if (t.integer) {
        // Written as a negated comparison so that NaN, which compares false, is refused along with
        // infinities and magnitudes from 2^64 up.
        if (!(std::fabs(value) < 18446744073709551616.0))
            throw std::invalid_argument("no integer for " + std::to_string(value));
        // Negative values pass through the signed type to get two's complement; others go straight
        // to unsigned, as 2^63 and above do not fit a signed one. As a short, -300 keeps the low
        // bytes D4 FE.
        const unsigned long long bits = value < 0 ? static_cast<unsigned long long>(static_cast<long long>(value))
                                                  : static_cast<unsigned long long>(value);
        for (unsigned i = 0; i < t.size; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    } else {
        const auto f = static_cast<float>(value);
        if (t.size == 4) std::memcpy(bytes, &f, 4);
        else std::memcpy(bytes, &value, 8);
        // Floats are copied in the host's byte order, so a big-endian host turns them round here
        // to match the integers above.
        const std::uint16_t probe = 1;
        if (*reinterpret_cast<const unsigned char*>(&probe) != 1) std::reverse(bytes, bytes + t.size);
    }
    // Little-endian so far.
    if (encoding_ == PlyEncoding::binaryBigEndian) std::reverse(bytes, bytes + t.size);
    data_.append(reinterpret_cast<const char*>(bytes), t.size);
}

std::string PlyBuilder::str() const {
    // Leaves ended_ alone, so header lines can still be added after a call.
    if (ended_ || !endLine_) return header_ + data_;
    return header_ + "end_header" + lineEnd_ + data_;
}

std::size_t PlyBuilder::size() const {
    // Must add up the same parts as str(), since recordEnds() derives the data's start from it.
    return header_.size() + (ended_ || !endLine_ ? 0 : std::strlen("end_header") + lineEnd_.size()) + data_.size();
}

std::vector<std::size_t> PlyBuilder::recordEnds() const {
    const std::size_t start = size() - data_.size();
    std::vector<std::size_t> ends;
    for (std::size_t e : vertexEnds_) ends.push_back(start + e);
    return ends;
}

std::string PlyBuilder::truncated(std::size_t records, std::size_t extraBytes) const {
    const std::string whole = str();
    const std::size_t start = whole.size() - data_.size();
    // Zero records cut where the first vertex record starts, keeping the data before it. More
    // records than were written make at() throw.
    const std::size_t end = start + (records == 0 ? vertexStart_ : vertexEnds_.at(records - 1));
    return whole.substr(0, std::min(whole.size(), end + extraBytes));
}

}  // namespace orna::test
