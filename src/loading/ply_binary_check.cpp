/*
 * Predicts what PCL's PLY reader would allocate and write for a binary file, and names a refusal
 * when that would exceed the file's bytes, a memory budget or PCL's own buffers. checkBinaryPly
 * measures the stream and runs a Checker over a block-buffered source. The Checker first reads the
 * header into a list of elements, then turns the vertex properties into a small write model and
 * walks the elements in file order. The order matters, because the source stands at the next
 * unread element and a camera element can change the cloud's width and height on the way. Sizes
 * come from the file, so products and sums of them saturate instead of wrapping. The verdict is
 * filled in step by step, so facts learnt before a refusal remain in it.
 */
#include "ply_binary_check.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "number_parse.h"

namespace ornapcl {
namespace {

using u64 = std::uint64_t;

constexpr u64 kU32Max = 0xFFFFFFFFu;
// Stands for any result too large for 64 bits. It exceeds every limit it is compared with, so an
// overflowing size ends in a refusal and not in a small wrapped number.
constexpr u64 kSaturated = std::numeric_limits<u64>::max();
// Everything PCL and our conversion allocate for a file must stay within this
// many bytes per byte of the file (a 1-byte vertex record becomes a 32-byte point).
constexpr u64 kMemoryPerFileByte = 64;
// A fixed allowance on top of the factor, so that tiny files are not refused for small
// allocations: a 1000-byte file gets 64 * 1000 + 65536 = 129536 bytes.
constexpr u64 kMemorySlack = 64 * 1024;
// Real headers have short lines; a longer one is not worth holding in memory.
constexpr std::size_t kMaxHeaderLine = 1u << 20;
constexpr std::size_t kBlock = 1u << 16;
// PCL's range grid reserves one std::vector<int> per declared record.
constexpr u64 kGridRecordBytes = sizeof(std::vector<int>);
constexpr u64 kPointBytes = 32;  // sizeof(pcl::PointXYZRGB)

// The division tests for overflow before multiplying, and a != 0 guards the division. For 2^32 *
// 2^32 the quotient is 2^32 - 1, which is less than b, so the result saturates.
u64 mul(u64 a, u64 b) { return a != 0 && b > kSaturated / a ? kSaturated : a * b; }
u64 add(u64 a, u64 b) { return b > kSaturated - a ? kSaturated : a + b; }

enum class Type : std::uint8_t { kInt8, kInt16, kInt32, kUint8, kUint16, kUint32, kFloat32, kFloat64 };

// The default covers the four-byte types: int32, uint32 and float32.
unsigned sizeOf(Type type) {
    switch (type) {
        case Type::kInt8:
        case Type::kUint8: return 1;
        case Type::kInt16:
        case Type::kUint16: return 2;
        case Type::kFloat64: return 8;
        default: return 4;
    }
}

// The type names PCL's parser accepts: the sized names and the old ones.
bool typeNamed(std::string_view name, Type& type) {
    static constexpr struct {
        const char* name;
        const char* oldName;
        Type type;
    } kTypes[] = {{"int8", "char", Type::kInt8},      {"int16", "short", Type::kInt16},  {"int32", "int", Type::kInt32},
                  {"uint8", "uchar", Type::kUint8},   {"uint16", "ushort", Type::kUint16}, {"uint32", "uint", Type::kUint32},
                  {"float32", "float", Type::kFloat32}, {"float64", "double", Type::kFloat64}};
    // On an unknown name `type` keeps its old value, so callers must test the result before using
    // it.
    for (const auto& entry : kTypes)
        if (name == entry.name || name == entry.oldName) {
            type = entry.type;
            return true;
        }
    return false;
}

// List count types: PCL reads an int32 count as uint32.
bool countTypeNamed(std::string_view name, Type& type) {
    // Signed 8- and 16-bit counts and floating-point counts are not accepted, and the header line
    // that names one is refused as a syntax error.
    if (name == "uint8" || name == "uchar") type = Type::kUint8;
    else if (name == "uint16" || name == "ushort") type = Type::kUint16;
    else if (name == "uint32" || name == "uint" || name == "int32" || name == "int") type = Type::kUint32;
    else return false;
    return true;
}

// The list types PCL registers callbacks for; others are read and dropped.
bool listHandled(Type count, Type item) {
    // A uchar-counted float list and any list with a ushort count are therefore not handled: they
    // take bytes in the file but add nothing to PCL's point.
    return count == Type::kUint32 || (count == Type::kUint8 && (item == Type::kInt32 || item == Type::kUint32));
}

// Bytes of one list item as PCL stores it: uchar-counted uint lists go through its int handler.
unsigned storedItemSize(Type count, Type item) { return count == Type::kUint8 ? 4u : sizeOf(item); }

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A header line read the way PCL reads it: an istringstream with skipws off,
// so each step below is one extraction and any failing step fails the line.
class LineFields {
public:
    // Holds only a view, so the line must outlive this object and the tokens taken from it.
    explicit LineFields(std::string_view line) : s_(line) {}
    bool eof() const { return p_ >= s_.size(); }
    void ws() {
        while (p_ < s_.size() && isSpace(static_cast<unsigned char>(s_[p_]))) ++p_;
    }
    // One char that must be white space.
    bool space() { return !eof() && isSpace(static_cast<unsigned char>(s_[p_++])); }
    // Fails on an empty token, leaving the position where it was and `out` empty.
    bool token(std::string_view& out) {
        const std::size_t begin = p_;
        while (p_ < s_.size() && !isSpace(static_cast<unsigned char>(s_[p_]))) ++p_;
        out = s_.substr(begin, p_ - begin);
        return p_ > begin;
    }
    // std::size_t extraction as libstdc++ does it: a sign, then decimal digits;
    // a minus negates modulo 2^64, overflow fails.
    bool count(u64& value) {
        bool negative = false;
        if (!eof() && (s_[p_] == '+' || s_[p_] == '-')) negative = s_[p_++] == '-';
        const std::size_t digits = p_;
        u64 magnitude = 0;
        bool overflow = false;
        // Digits are still consumed after an overflow. The test divides to avoid wrapping:
        // 18446744073709551615 passes because its last step compares 1844674407370955161 with
        // (2^64 - 1 - 5) / 10, which is equal, while a final 6 gives a quotient one smaller and
        // fails.
        while (!eof() && s_[p_] >= '0' && s_[p_] <= '9') {
            const auto digit = static_cast<u64>(s_[p_++] - '0');
            if (magnitude > (kSaturated - digit) / 10) overflow = true;
            else magnitude = magnitude * 10 + digit;
        }
        if (p_ == digits || overflow) return false;
        // "-1" becomes 2^64 - 1, a count that the checks in checkBody then refuse.
        value = negative ? 0 - magnitude : magnitude;
        return true;
    }

private:
    std::string_view s_;
    std::size_t p_ = 0;
};

// glibc's atoi: strtol clamped to the 64-bit range, then cut to int; PCL then
// stores it in a uint32 width or height.
std::uint32_t atoiAsDimension(std::string_view text) {
    // Text without digits gives 0, and reading stops at the first character that is no digit, so a
    // trailing '\r' does no harm to the number.
    std::size_t p = 0;
    while (p < text.size() && isSpace(static_cast<unsigned char>(text[p]))) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    u64 magnitude = 0;
    bool overflow = false;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
        const auto digit = static_cast<u64>(text[p] - '0');
        // The first comparison keeps magnitude * 10 from wrapping in the second. 2^63 itself is
        // still let through here because it is a valid magnitude for a negative number.
        if (magnitude > (u64{1} << 63) / 10 || magnitude * 10 > (u64{1} << 63) - digit) overflow = true;
        else magnitude = magnitude * 10 + digit;
    }
    // Only the low 32 bits survive the clamp: 4294967297 gives 1, "-1" gives 4294967295, a
    // positive overflow gives 4294967295 and a negative overflow gives 0.
    const u64 limit = negative ? u64{1} << 63 : (u64{1} << 63) - 1;
    if (overflow || magnitude > limit) magnitude = limit;
    const u64 asLong = negative ? 0 - magnitude : magnitude;
    return static_cast<std::uint32_t>(asLong & kU32Max);
}

// The stream in blocks, with skips that seek instead of reading.
class ByteSource {
public:
    // The buffer must stand at position 0, since filePos_ starts there; both users seek before
    // constructing one. `size` is the size of the whole stream, and nothing is read beyond it.
    ByteSource(std::streambuf& buffer, u64 size) : sb_(buffer), size_(size), block_(kBlock) {}

    // filePos_ is already past the whole block, so the unread part of the block is taken off
    // again.
    u64 tell() const { return filePos_ - (end_ - pos_); }
    u64 remaining() const { return size_ - tell(); }

    bool get(unsigned char& c) {
        if (pos_ == end_ && !fill()) return false;
        c = static_cast<unsigned char>(block_[pos_++]);
        return true;
    }
    // Goes on across block ends. On failure the bytes copied so far are consumed, and with n == 0
    // it succeeds without touching `out`.
    bool read(unsigned char* out, std::size_t n) {
        while (n > 0) {
            if (pos_ == end_ && !fill()) return false;
            const std::size_t k = std::min(n, end_ - pos_);
            std::memcpy(out, block_.data() + pos_, k);
            pos_ += k;
            out += k;
            n -= k;
        }
        return true;
    }
    // The unread bytes of the current block, for loops that walk them in place;
    // resume() takes back where such a loop stopped.
    void window(const unsigned char*& begin, const unsigned char*& end) const {
        const auto* base = reinterpret_cast<const unsigned char*>(block_.data());
        begin = base + pos_;
        end = base + end_;
    }
    // `at` must lie in the window last handed out, with no other call that moves the source in
    // between; otherwise the position would refer to a block that has been replaced.
    void resume(const unsigned char* at) { pos_ = static_cast<std::size_t>(at - reinterpret_cast<const unsigned char*>(block_.data())); }
    bool skip(u64 n) {
        // Checked against the stream size first, so filePos_ cannot pass size_ and remaining()
        // cannot wrap below zero.
        if (n > remaining()) return false;
        if (n <= end_ - pos_) {
            pos_ += static_cast<std::size_t>(n);
            return true;
        }
        // The target has to be worked out before the block is dropped, because tell() depends on
        // pos_ and end_. With 100 unread bytes and n = 1000, those 100 are discarded and the next
        // fill() starts 1000 bytes after the current position.
        const u64 target = tell() + n;
        pos_ = end_ = 0;
        filePos_ = target;
        const auto at = static_cast<std::streamoff>(target);
        return sb_.pubseekpos(at, std::ios::in) == std::streampos(at);
    }

private:
    // Overwrites the block, so it may be called only when pos_ == end_. A short read is fine, as
    // end_ takes the number of bytes actually received.
    bool fill() {
        if (filePos_ >= size_) return false;
        const auto want = static_cast<std::streamsize>(std::min<u64>(block_.size(), size_ - filePos_));
        const std::streamsize got = sb_.sgetn(block_.data(), want);
        if (got <= 0) return false;
        pos_ = 0;
        end_ = static_cast<std::size_t>(got);
        filePos_ += static_cast<u64>(got);
        return true;
    }

    std::streambuf& sb_;
    u64 size_;
    std::vector<char> block_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    u64 filePos_ = 0;  // stream position of block_[end_]
};

struct Property {
    std::string name;
    bool list = false;
    Type type = Type::kUint8;       // scalar type, or list item type
    Type countType = Type::kUint8;  // list count type
};

// minRecord is the least a record can occupy, with its lists empty: three floats and three uchars
// give 15, a lone uchar-counted list gives 1. Without lists it is the exact record size.
struct Element {
    std::string name;
    u64 count = 0;
    std::vector<Property> properties;
    bool hasList = false;
    u64 minRecord = 0;  // scalars and list counts
};

// What PCL's callbacks do with one vertex property of one record.
struct VertexAction {
    // kWrite stores `size` bytes at the running offset and moves on; kRed only remembers the
    // offset; kBlue writes the four colour bytes there and moves on by four; kAlpha writes the
    // same four again; kList stores `size` bytes per item.
    enum Kind : std::uint8_t { kNone, kWrite, kRed, kBlue, kAlpha, kList } kind = kNone;
    std::uint32_t size = 0;
};

// The two differ when a record's last writes do not move the offset or go to a remembered one, so
// the buffer test uses extent and the step uses advance.
struct RecordWrites {
    u64 advance = 0;  // PCL's vertex_offset_before_ at the record's end
    u64 extent = 0;   // one past the last byte written, 0 when nothing is written
};

// Meant for one run over one source, as the fields gather state from the header and from each
// element walked. The source and the verdict are held by reference and must outlive it.
class Checker {
public:
    Checker(ByteSource& source, u64 fileSize, PlyBinaryVerdict& verdict)
        : src_(source), fileSize_(fileSize), budget_(add(mul(kMemoryPerFileByte, fileSize), kMemorySlack)), v_(verdict) {}

    PlyRefusal run() {
        const PlyRefusal header = readHeader();
        if (header != PlyRefusal::kNone) return header;
        return checkBody();
    }

    // True once the header has been read to its end, even if the body is then refused.
    // checkBinaryPly uses it to decide whether payloadBytes still has to be found another way.
    bool payloadFound() const { return payloadFound_; }

private:
    PlyRefusal readHeader();
    PlyRefusal readLine(char delimiter, std::string& line, bool& delimited);
    PlyRefusal headerLine(const std::string& line);
    void objInfo(std::string_view line);
    void buildVertexModel();
    PlyRefusal checkBody();
    PlyRefusal walk(std::size_t index);
    PlyRefusal skipRecords(const Element& e);
    RecordWrites simulate(const std::vector<u64>& listCounts);
    PlyRefusal checkVertexRecord(u64 record, const RecordWrites& writes);
    bool readValue(Type type, unsigned char* bytes);

    ByteSource& src_;
    u64 fileSize_;
    u64 budget_;
    PlyBinaryVerdict& v_;

    bool formatSeen_ = false;
    bool binary_ = false;
    bool bigEndian_ = false;
    bool payloadFound_ = false;
    std::vector<Element> elements_;
    // SIZE_MAX means that no vertex element was declared.
    std::size_t vertexIndex_ = SIZE_MAX;
    std::uint32_t width_ = 0;  // PCL's cloud width and height as they evolve
    std::uint32_t height_ = 0;
    u64 headerData_ = 0;  // bytes PCL allocates at end_header

    std::vector<VertexAction> actions_;
    u64 pointStep_ = 0;  // PCL's point_step from the header
    bool resizes_ = false;  // a vertex list makes PCL resize after the first vertex
    u64 rgbOffset_ = 0;     // PCL's rgb_offset_before_, kept across records
    u64 step_ = 0;          // point_step after the first vertex
    u64 data_ = 0;          // data size while vertices after the first are written
    // The cloud size as it stood when the vertex element was reached; a later camera element
    // changes width_ and height_ but not the buffer PCL sized from these.
    u64 vertexWidth_ = 0;
    u64 vertexHeight_ = 0;

    bool gridSeen_ = false;  // a first range_grid index was read
    bool gridNegative_ = false;
    // Starts at 0 and so is never negative; negative indices are recorded in gridNegative_
    // instead.
    std::int64_t gridMax_ = 0;
};

// A last line that ends with the file is still returned, with `delimited` false. Only when no byte
// at all is left does the header count as having no end.
PlyRefusal Checker::readLine(char delimiter, std::string& line, bool& delimited) {
    line.clear();
    delimited = false;
    unsigned char c = 0;
    bool any = false;
    while (src_.get(c)) {
        any = true;
        if (static_cast<char>(c) == delimiter) {
            delimited = true;
            return PlyRefusal::kNone;
        }
        // Tested before the character is added, so a header without line ends cannot make the
        // string grow past the limit.
        if (line.size() >= kMaxHeaderLine) return PlyRefusal::kLongHeaderLine;
        line.push_back(static_cast<char>(c));
    }
    return any ? PlyRefusal::kNone : PlyRefusal::kNoEndHeader;
}

PlyRefusal Checker::readHeader() {
    unsigned char magic[4];
    if (!src_.read(magic, 4) || magic[0] != 'p' || magic[1] != 'l' || magic[2] != 'y') return PlyRefusal::kNotPly;
    // PCL takes "ply\r" to mean CR line ends and then skips one byte after every line.
    const bool cr = magic[3] == '\r';
    const char delimiter = cr ? '\r' : '\n';
    unsigned char skipped = 0;
    // A failure needs no test here: if the file ends at this byte, the first readLine reports
    // kNoEndHeader.
    if (cr) src_.get(skipped);

    std::string line;
    for (;;) {
        bool delimited = false;
        const PlyRefusal got = readLine(delimiter, line, delimited);
        if (got != PlyRefusal::kNone) return got;
        // PCL's tellg after the end_header line fails when that line hit the end of the file.
        bool endReached = !delimited;
        // In CR files the byte after the delimiter belongs to the line end. If it is missing after
        // end_header, the header counts as unfinished, just as if the delimiter were missing.
        if (cr && !src_.get(skipped)) endReached = true;

        LineFields fields(line);
        fields.ws();
        // Lines that are empty or all white space are passed over before headerLine sees them.
        if (fields.eof()) continue;
        std::string_view keyword;
        fields.token(keyword);
        if (keyword == "end_header") {
            if (endReached) return PlyRefusal::kNoEndHeader;
            break;
        }
        const PlyRefusal refusal = headerLine(line);
        if (refusal != PlyRefusal::kNone) return refusal;
    }
    // The format line may stand anywhere in the header, so its presence can only be judged at the
    // end.
    if (!formatSeen_) return PlyRefusal::kHeaderSyntax;
    payloadFound_ = true;
    // The source now stands on the first byte after the header, which is where walk() starts with
    // the first element.
    v_.payloadBytes = src_.remaining();
    return PlyRefusal::kNone;
}

PlyRefusal Checker::headerLine(const std::string& line) {
    LineFields f(line);
    f.ws();
    std::string_view keyword;
    f.token(keyword);
    if (keyword == "format") {
        std::string_view format;
        std::string_view version;
        if (!f.space()) return PlyRefusal::kHeaderSyntax;
        f.ws();
        if (!f.token(format) || !f.space()) return PlyRefusal::kHeaderSyntax;
        f.ws();
        if (!f.token(version)) return PlyRefusal::kHeaderSyntax;
        f.ws();
        // Demands exactly two words after the keyword, version 1.0 and no earlier format line.
        if (!f.eof() || version != "1.0" || formatSeen_) return PlyRefusal::kHeaderSyntax;
        // An ascii format is valid header syntax and leaves binary_ false. It is refused only in
        // checkBody, after the payload size has been recorded.
        if (format == "binary_little_endian") binary_ = true;
        else if (format == "binary_big_endian") binary_ = bigEndian_ = true;
        else if (format != "ascii") return PlyRefusal::kHeaderSyntax;
        formatSeen_ = true;
    } else if (keyword == "element") {
        std::string_view name;
        u64 count = 0;
        if (!f.space()) return PlyRefusal::kHeaderSyntax;
        f.ws();
        if (!f.token(name) || !f.space()) return PlyRefusal::kHeaderSyntax;
        f.ws();
        if (!f.count(count)) return PlyRefusal::kHeaderSyntax;
        f.ws();
        if (!f.eof()) return PlyRefusal::kHeaderSyntax;
        // Unique names let vertexIndex_ and the range_grid search in checkBody each stand for one
        // element.
        for (const Element& e : elements_)
            if (e.name == name) return PlyRefusal::kHeaderSyntax;
        Element element;
        element.name = std::string(name);
        element.count = count;
        if (name == "vertex") {
            // Taken before the push_back below, so it is the index the new element will get.
            vertexIndex_ = elements_.size();
            // An obj_info grid given before the vertex element keeps its size.
            if (width_ == 0 || height_ == 0) {
                // A count above 32 bits is cut here, but checkBody refuses such a vertex element
                // before the width is used to size anything.
                width_ = static_cast<std::uint32_t>(count & kU32Max);
                height_ = 1;
            }
        }
        elements_.push_back(std::move(element));
    } else if (keyword == "property") {
        // A property belongs to the element declared last, so one must exist before
        // elements_.back() is used.
        if (elements_.empty()) return PlyRefusal::kHeaderSyntax;
        Property property;
        std::string_view typeOrList;
        std::string_view name;
        if (!f.space()) return PlyRefusal::kHeaderSyntax;
        f.ws();
        if (!f.token(typeOrList)) return PlyRefusal::kHeaderSyntax;
        if (typeOrList != "list") {
            if (!f.space()) return PlyRefusal::kHeaderSyntax;
            f.ws();
            if (!f.token(name)) return PlyRefusal::kHeaderSyntax;  // PCL ignores what follows the name
            if (!typeNamed(typeOrList, property.type)) return PlyRefusal::kHeaderSyntax;
        } else {
            std::string_view countName;
            std::string_view itemName;
            property.list = true;
            if (!f.space()) return PlyRefusal::kHeaderSyntax;
            f.ws();
            if (!f.token(countName) || !f.space()) return PlyRefusal::kHeaderSyntax;
            f.ws();
            if (!f.token(itemName) || !f.space()) return PlyRefusal::kHeaderSyntax;
            f.ws();
            if (!f.token(name)) return PlyRefusal::kHeaderSyntax;
            if (!countTypeNamed(countName, property.countType) || !typeNamed(itemName, property.type))
                return PlyRefusal::kHeaderSyntax;
        }
        Element& element = elements_.back();
        for (const Property& p : element.properties)
            if (p.name == name) return PlyRefusal::kHeaderSyntax;
        property.name = std::string(name);
        element.hasList = element.hasList || property.list;
        // A list adds only its count field; its items are unknown until the record is read.
        element.minRecord = add(element.minRecord, sizeOf(property.list ? property.countType : property.type));
        element.properties.push_back(std::move(property));
    } else if (keyword == "obj_info") {
        // PCL asserts that the line's first blank-separated token starts with "obj_info".
        if (line.compare(0, 8, "obj_info") != 0) return PlyRefusal::kObjInfoLine;
        objInfo(line);
    }
    // "comment" and unknown keywords: PCL ignores the line.
    return PlyRefusal::kNone;
}

// PCL splits the line at runs of blanks and tabs; "num_cols N" and "num_rows N"
// set the cloud's width and height.
void Checker::objInfo(std::string_view line) {
    // Only blanks and tabs divide the tokens here, unlike the white space of LineFields.
    const auto delimiter = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t p = 0;
    while (p < line.size() && !delimiter(line[p])) ++p;
    std::string_view tokens[2];
    for (std::string_view& token : tokens) {
        // Too few tokens leave width_ and height_ alone. A line that ends in blanks after
        // "num_cols" does get past this test, with an empty last token that sets the width to 0.
        if (p >= line.size()) return;  // fewer than three tokens
        while (p < line.size() && delimiter(line[p])) ++p;
        const std::size_t begin = p;
        while (p < line.size() && !delimiter(line[p])) ++p;
        token = line.substr(begin, p - begin);
    }
    if (tokens[0] == "num_cols") width_ = atoiAsDimension(tokens[1]);
    else if (tokens[0] == "num_rows") height_ = atoiAsDimension(tokens[1]);
}

// Adds one action per property, including those PCL ignores, so that actions_, the properties and
// the list counts share one index. For float x, y, z and uchar red, green, blue, pointStep_
// becomes 4 + 4 + 4 + 4 = 16; green and blue add nothing, since red already accounts for the whole
// colour.
void Checker::buildVertexModel() {
    const Element& vertex = elements_[vertexIndex_];
    bool rgbField = false;  // PCL amends a field named "rgb" when it meets "alpha"
    for (const Property& p : vertex.properties) {
        VertexAction a;
        if (p.list) {
            if (listHandled(p.countType, p.type)) {
                // The header step counts a list as a single item, because the real length is known
                // only from the first vertex. That is why resizes_ makes checkVertexRecord replace
                // the step later. An unhandled list keeps the default kNone.
                a = {VertexAction::kList, storedItemSize(p.countType, p.type)};
                pointStep_ = add(pointStep_, a.size);
                resizes_ = true;
                rgbField = rgbField || p.name == "rgb";
            }
        } else if (p.type == Type::kUint8) {
            const std::string& n = p.name;
            if (n == "red" || n == "diffuse_red") {
                a.kind = VertexAction::kRed;
                pointStep_ = add(pointStep_, 4);
                rgbField = true;
            } else if (n == "blue" || n == "diffuse_blue") {
                a.kind = VertexAction::kBlue;
            } else if (n == "green" || n == "diffuse_green") {
                a.kind = VertexAction::kNone;
            } else if (n == "alpha") {
                // Alpha has an effect only if a colour or a field named "rgb" came before it, so
                // the order of the properties matters.
                a.kind = rgbField ? VertexAction::kAlpha : VertexAction::kNone;
            } else {
                // A uchar intensity takes four bytes of the point, other uchar properties one.
                a = {VertexAction::kWrite, n == "intensity" ? 4u : 1u};
                pointStep_ = add(pointStep_, a.size);
            }
        } else {
            a = {VertexAction::kWrite, sizeOf(p.type)};
            pointStep_ = add(pointStep_, a.size);
            rgbField = rgbField || p.name == "rgb";
        }
        actions_.push_back(a);
    }
}

// Must be called in record order, because rgbOffset_ outlives the call: if blue is declared before
// red, blue's write goes to the offset left by the previous record, or to 0 in the first. For x,
// y, z and a uchar colour, red remembers 12, blue writes up to 16, and both advance and extent end
// at 16.
RecordWrites Checker::simulate(const std::vector<u64>& listCounts) {
    RecordWrites w;
    const auto wrote = [&w](u64 end) { w.extent = std::max(w.extent, end); };
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        const VertexAction& a = actions_[i];
        switch (a.kind) {
            case VertexAction::kWrite:
                wrote(add(w.advance, a.size));
                w.advance = add(w.advance, a.size);
                break;
            case VertexAction::kRed: rgbOffset_ = w.advance; break;
            case VertexAction::kBlue:
                wrote(add(rgbOffset_, 4));
                w.advance = add(w.advance, 4);
                break;
            case VertexAction::kAlpha: wrote(add(rgbOffset_, 4)); break;
            case VertexAction::kList: {
                const u64 bytes = mul(listCounts[i], a.size);
                // An empty list writes nothing, so it must not raise the extent even when the
                // offset already lies at the end of the buffer.
                if (bytes > 0) wrote(add(w.advance, bytes));
                w.advance = add(w.advance, bytes);
                break;
            }
            case VertexAction::kNone: break;
        }
    }
    return w;
}

// PCL writes vertex `record` at record * point_step through a bounds-checked
// accessor whose failure is an assertion; every write must land in its buffer.
PlyRefusal Checker::checkVertexRecord(u64 record, const RecordWrites& writes) {
    if (writes.advance > static_cast<u64>(INT_MAX)) return PlyRefusal::kVertexLayout;  // PCL keeps it in an int
    if (record == 0) {
        // The first vertex is written into the buffer allocated at end_header, before any resize,
        // so it is tested against headerData_ and not data_.
        if (writes.extent > headerData_) return PlyRefusal::kVertexLayout;
        // With x, y, z and a uchar-counted int list the header step is 16. If the first list has 3
        // items, the step becomes 12 + 12 = 24 and the buffer 24 * width * height. A later record
        // with 4 items extends to 28 and is refused if it is the last one, as it would pass the
        // end by 4 bytes.
        step_ = resizes_ ? writes.advance : pointStep_;
        data_ = resizes_ ? mul(mul(step_, vertexWidth_), vertexHeight_) : headerData_;
        if (data_ > budget_ || data_ > kU32Max) return PlyRefusal::kMemory;
        return PlyRefusal::kNone;
    }
    // A record that writes nothing passes wherever it starts.
    if (writes.extent > 0 && add(mul(record, step_), writes.extent) > data_) return PlyRefusal::kVertexLayout;
    return PlyRefusal::kNone;
}

// Leaves the bytes in little-endian order for fromBytes. `bytes` must have room for the type,
// which is 8 bytes at most.
bool Checker::readValue(Type type, unsigned char* bytes) {
    const unsigned size = sizeOf(type);
    if (!src_.read(bytes, size)) return false;
    if (bigEndian_) std::reverse(bytes, bytes + size);
    return true;
}

template <typename T>
T fromBytes(const unsigned char* bytes) {
    T value;
    // Copied because the bytes need not be aligned for T.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A value as PCL's int callbacks receive it (x86 conversions for floats).
std::int64_t asPclInt(Type type, const unsigned char* b) {
    switch (type) {
        case Type::kInt8: return fromBytes<std::int8_t>(b);
        case Type::kUint8: return fromBytes<std::uint8_t>(b);
        case Type::kInt16: return fromBytes<std::int16_t>(b);
        case Type::kUint16: return fromBytes<std::uint16_t>(b);
        case Type::kInt32:
        // An unsigned index of 2^31 or more turns negative here, and walk() then records it as a
        // negative grid index.
        case Type::kUint32: return fromBytes<std::int32_t>(b);
        case Type::kFloat32: return truncateToInt(static_cast<double>(fromBytes<float>(b)));
        case Type::kFloat64: return truncateToInt(fromBytes<double>(b));
    }
    return INT_MIN;
}

// Consumes exactly the records of one element. The source must stand at its first record, so
// elements are walked once each and in file order.
PlyRefusal Checker::walk(std::size_t index) {
    const Element& e = elements_[index];
    const bool isVertex = index == vertexIndex_;
    const bool isGrid = e.name == "range_grid";
    const bool isCamera = e.name == "camera";
    if (isVertex) {
        // Taken before the records are read, because checkVertexRecord sizes the resized buffer
        // from these after record 0.
        vertexWidth_ = width_;
        vertexHeight_ = height_;
    }

    // Which properties PCL reads a value of; -1 for none.
    std::vector<int> role(e.properties.size(), -1);
    bool valuesNeeded = false;
    for (std::size_t i = 0; i < e.properties.size(); ++i) {
        const Property& p = e.properties[i];
        // Only int32 scalars count; a viewport of another type is skipped like any other value.
        if (isCamera && !p.list && p.type == Type::kInt32 && (p.name == "viewportx" || p.name == "viewporty")) {
            role[i] = p.name == "viewportx" ? 0 : 1;
            valuesNeeded = true;
        }
        if (isGrid && p.list && listHandled(p.countType, p.type) && (p.name == "vertex_indices" || p.name == "vertex_index"))
            role[i] = 2;
    }

    // Records of fixed size with no value of interest are passed in one seek. A saturated product
    // fails the comparison as well, so a huge count ends as truncated.
    if (!e.hasList && !valuesNeeded) {
        const u64 bytes = mul(e.count, e.minRecord);
        if (bytes > src_.remaining()) return PlyRefusal::kTruncated;
        if (isVertex && e.count > 0) {
            // Every record is laid out alike: the first and the last decide.
            const std::vector<u64> none(actions_.size(), 0);
            PlyRefusal r = checkVertexRecord(0, simulate(none));
            // Two simulations suffice. The second starts with the rgb offset left by the first, as
            // every record after the first does, and the last record reaches furthest into the
            // buffer.
            if (r == PlyRefusal::kNone && e.count > 1) r = checkVertexRecord(e.count - 1, simulate(none));
            if (r != PlyRefusal::kNone) return r;
        }
        // The size was tested above, so a failure here is the stream's seek and is reported as
        // unreadable.
        return src_.skip(bytes) ? PlyRefusal::kNone : PlyRefusal::kUnreadable;
    }

    if (!isVertex && !valuesNeeded && std::all_of(role.begin(), role.end(), [](int r) { return r < 0; }))
        return skipRecords(e);

    // Entries for scalars stay 0, and each list overwrites its own entry in every record, so
    // simulate() sees the current record's lengths.
    std::vector<u64> counts(e.properties.size(), 0);
    unsigned char bytes[8];
    for (u64 record = 0; record < e.count; ++record) {
        bool gridFirst = true;
        for (std::size_t i = 0; i < e.properties.size(); ++i) {
            const Property& p = e.properties[i];
            if (!p.list) {
                if (role[i] == 0 || role[i] == 1) {
                    if (!readValue(p.type, bytes)) return PlyRefusal::kTruncated;
                    // This replaces the cloud's width or height, and the last camera record wins.
                    // The final checks in checkBody use the new values.
                    const auto value = static_cast<std::uint32_t>(fromBytes<std::int32_t>(bytes));
                    (role[i] == 0 ? width_ : height_) = value;
                } else if (!src_.skip(sizeOf(p.type))) {
                    return PlyRefusal::kTruncated;
                }
                continue;
            }
            if (!readValue(p.countType, bytes)) return PlyRefusal::kTruncated;
            u64 count = 0;
            switch (p.countType) {
                case Type::kUint8: count = fromBytes<std::uint8_t>(bytes); break;
                case Type::kUint16: count = fromBytes<std::uint16_t>(bytes); break;
                default: count = fromBytes<std::uint32_t>(bytes); break;
            }
            counts[i] = count;
            u64 items = mul(count, sizeOf(p.type));
            // Tested before anything is read or skipped, so a list longer than the rest of the
            // file is refused without walking it.
            if (items > src_.remaining()) return PlyRefusal::kTruncated;
            if (role[i] == 2 && gridFirst && count > 0) {
                // PCL copies the point named by each record's first index.
                if (!readValue(p.type, bytes)) return PlyRefusal::kTruncated;
                // The first index has been read already, so only the rest is skipped: a list of 3
                // int32 items has 12 bytes, of which 4 are read and 8 remain.
                items -= sizeOf(p.type);
                const std::int64_t first = asPclInt(p.type, bytes);
                // Only the first index of the record's first non-empty list counts; empty lists
                // before it do not use up the flag.
                gridFirst = false;
                gridSeen_ = true;
                if (first < 0) gridNegative_ = true;
                gridMax_ = std::max(gridMax_, first);
            }
            if (!src_.skip(items)) return PlyRefusal::kTruncated;
        }
        // The check waits for the end of the record because the offsets of later properties depend
        // on the list counts before them.
        if (isVertex) {
            const PlyRefusal r = checkVertexRecord(record, simulate(counts));
            if (r != PlyRefusal::kNone) return r;
        }
    }
    return PlyRefusal::kNone;
}

// `size` must be 1, 2 or 4, and that many bytes must be readable at p.
u64 listCount(const unsigned char* p, unsigned size, bool bigEndian) {
    if (size == 1) return p[0];
    if (size == 2) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        // The shifts work on int, so the cast drops the surplus high bits: 0x0102 gives 0x010201,
        // cut to 0x0201.
        return bigEndian ? static_cast<std::uint16_t>((v >> 8) | (v << 8)) : v;
    }
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return bigEndian ? __builtin_bswap32(v) : v;
}

// Records of which PCL keeps nothing (faces, mostly): only their list counts are read.
PlyRefusal Checker::skipRecords(const Element& e) {
    // One step is a run of scalars followed by one list. Faces with three uchar colours and a
    // uchar-counted int list become {3, 1, 4} and a closing {0, 0, 0}.
    struct Step {
        u64 fixed;           // scalar bytes before the list
        unsigned countSize;  // 0: no list follows
        unsigned itemSize;
    };
    std::vector<Step> steps;
    u64 fixed = 0;
    for (const Property& p : e.properties) {
        if (!p.list) {
            fixed += sizeOf(p.type);
            continue;
        }
        steps.push_back({fixed, sizeOf(p.countType), sizeOf(p.type)});
        fixed = 0;
    }
    // The closing step carries the scalars after the last list, and its countSize of 0 stops it
    // from reading a count.
    steps.push_back({fixed, 0, 0});
    const unsigned char* p = nullptr;
    const unsigned char* end = nullptr;
    // p and end point into the source's block. Before any call on the source, p must be handed
    // back with resume(), and a new window taken afterwards, since the call may refill or drop the
    // block.
    src_.window(p, end);
    for (u64 record = 0; record < e.count; ++record) {
        for (const Step& step : steps) {
            u64 count = 0;
            if (static_cast<u64>(end - p) >= step.fixed + step.countSize) {
                p += step.fixed;
                count = step.countSize ? listCount(p, step.countSize, bigEndian_) : 0;
                p += step.countSize;
            } else {
                // The run or the count crosses the end of the block. Four bytes are enough for the
                // widest count type, and with countSize 0 nothing is read into them.
                unsigned char bytes[4];
                src_.resume(p);
                if (!src_.skip(step.fixed) || !src_.read(bytes, step.countSize)) return PlyRefusal::kTruncated;
                count = step.countSize ? listCount(bytes, step.countSize, bigEndian_) : 0;
                src_.window(p, end);
            }
            // Cannot overflow: a count has at most 32 bits and an item at most 8 bytes.
            const u64 items = count * step.itemSize;
            if (static_cast<u64>(end - p) >= items) {
                p += items;
            } else {
                src_.resume(p);
                if (!src_.skip(items)) return PlyRefusal::kTruncated;
                src_.window(p, end);
            }
        }
    }
    // Hands the position back so that the next element starts where this one ended.
    src_.resume(p);
    return PlyRefusal::kNone;
}

PlyRefusal Checker::checkBody() {
    v_.hasVertex = vertexIndex_ != SIZE_MAX;
    if (!binary_) return PlyRefusal::kNotBinary;
    // Set only for binary files: from here on pointCapacity() relies on the vertex record size
    // rather than on one byte per point.
    v_.structureKnown = true;
    if (v_.hasVertex) {
        buildVertexModel();
        v_.vertexRecordBytes = elements_[vertexIndex_].minRecord;
        if (elements_[vertexIndex_].count > kU32Max) return PlyRefusal::kRecordCount;
    }

    // The least the records can occupy, lists taken as empty. Comparing it with the payload
    // rejects inflated counts before any record is walked.
    u64 needed = 0;
    for (const Element& e : elements_) {
        // Records without properties take no bytes, but PCL still loops over them.
        if (e.minRecord == 0 && e.count > fileSize_) return PlyRefusal::kRecordCount;
        needed = add(needed, mul(e.count, e.minRecord));
    }
    if (needed > v_.payloadBytes) return PlyRefusal::kTruncated;

    // What PCL allocates when it meets end_header.
    if (pointStep_ > kU32Max) return PlyRefusal::kMemory;
    // Uses the width and height as the header left them; camera records can change them only
    // later, during the walks.
    headerData_ = mul(mul(pointStep_, width_), height_);
    if (headerData_ > budget_ || headerData_ > kU32Max) return PlyRefusal::kMemory;
    std::size_t gridIndex = SIZE_MAX;
    for (std::size_t i = 0; i < elements_.size(); ++i)
        if (elements_[i].name == "range_grid") gridIndex = i;
    if (gridIndex != SIZE_MAX && mul(elements_[gridIndex].count, kGridRecordBytes) > budget_) return PlyRefusal::kMemory;

    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const PlyRefusal r = walk(i);
        if (r != PlyRefusal::kNone) return r;
    }

    const u64 vertices = v_.hasVertex ? elements_[vertexIndex_].count : 0;
    u64 step = pointStep_;
    u64 data = headerData_;
    // step_ and data_ are set only when a first vertex was checked, so without vertices the values
    // from the header still hold.
    if (vertices > 0) {
        step = step_;
        data = data_;
    }
    if (gridIndex != SIZE_MAX) {
        const u64 records = elements_[gridIndex].count;
        if (records > 0 && records != vertices) {
            // PCL rebuilds the cloud from the grid, copying point[first index] per record.
            if (gridNegative_) return PlyRefusal::kRangeGrid;
            // Index k needs (k + 1) * step bytes: with a step of 16 and 1600 bytes of data, index
            // 99 just fits and index 100 would need 1616.
            if (gridSeen_ && (step == 0 || mul(static_cast<u64>(gridMax_) + 1, step) > data)) return PlyRefusal::kRangeGrid;
            data = mul(records, step);
            if (data > budget_ || data > kU32Max) return PlyRefusal::kMemory;
        }
    }
    // Uses the final width and height, which a camera may have changed. A 640 x 480 cloud has
    // 307200 points and needs 9830400 bytes at 32 each, so the file must have at least 152576
    // bytes to stay within the budget.
    const u64 points = mul(width_, height_);
    if (points > kU32Max || mul(points, kPointBytes) > budget_) return PlyRefusal::kMemory;
    // The cloud may not claim more points than the buffer holds, whatever the source of its width
    // and height.
    if (mul(points, step) > data) return PlyRefusal::kGridMismatch;
    return PlyRefusal::kNone;
}

// Bytes after the first line holding "end_header", as the reader's own header scan ends.
u64 bytesAfterEndHeaderLine(std::streambuf& buffer, u64 size) {
    // Returns 0 if the seek fails or no such line is found. The word counts wherever it occurs in
    // a line, even inside a longer word or a comment.
    if (buffer.pubseekpos(0, std::ios::in) != std::streampos(0)) return 0;
    ByteSource src(buffer, size);
    static constexpr char kWord[] = "end_header";
    constexpr std::size_t kLength = sizeof kWord - 1;
    std::size_t matched = 0;
    unsigned char c = 0;
    while (src.get(c)) {
        // Once the word is complete, matched stays at its full length and the rest of the line is
        // passed over up to '\n'.
        if (matched == kLength) {
            if (c == '\n') return src.remaining();
            continue;
        }
        // No proper prefix of "end_header" is also its suffix, so a mismatch restarts the match.
        if (static_cast<char>(c) == kWord[matched]) ++matched;
        else matched = static_cast<char>(c) == kWord[0] ? 1 : 0;
    }
    return 0;
}

}  // namespace

const char* refusalName(PlyRefusal refusal) {
    switch (refusal) {
        case PlyRefusal::kNone: return "none";
        case PlyRefusal::kUnreadable: return "unreadable";
        case PlyRefusal::kNotPly: return "not PLY";
        case PlyRefusal::kHeaderSyntax: return "header syntax";
        case PlyRefusal::kNotBinary: return "not binary";
        case PlyRefusal::kNoEndHeader: return "no end_header";
        case PlyRefusal::kLongHeaderLine: return "long header line";
        case PlyRefusal::kObjInfoLine: return "obj_info line";
        case PlyRefusal::kRecordCount: return "record count";
        case PlyRefusal::kTruncated: return "truncated";
        case PlyRefusal::kMemory: return "memory";
        case PlyRefusal::kVertexLayout: return "vertex layout";
        case PlyRefusal::kRangeGrid: return "range_grid index";
        case PlyRefusal::kGridMismatch: return "grid mismatch";
    }
    // Reached only by a value outside the enumerators listed above.
    return "?";
}

// An upper bound on the vertices the payload can hold. 1500 bytes of 15-byte records give 100;
// lists only lower the true number, as the record size counts them empty. Where no record size is
// known, or it is 0, one byte per point is assumed.
std::uint64_t PlyBinaryVerdict::pointCapacity() const {
    if (!structureKnown) return payloadBytes;
    if (!hasVertex) return 0;
    return vertexRecordBytes > 0 ? payloadBytes / vertexRecordBytes : payloadBytes;
}

PlyBinaryVerdict checkBinaryPly(std::istream& in) {
    PlyBinaryVerdict verdict;
    std::streambuf* buffer = in.rdbuf();
    if (!in || buffer == nullptr) return verdict;
    // Works on the buffer directly, so the flags of `in` do not change, but the read position
    // does: a caller that reads on must seek first.
    const std::streampos end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    if (end == std::streampos(-1) || buffer->pubseekpos(0, std::ios::in) != std::streampos(0)) return verdict;
    const auto size = static_cast<u64>(static_cast<std::streamoff>(end));

    ByteSource source(*buffer, size);
    Checker checker(source, size, verdict);
    verdict.refusal = checker.run();
    // A header that was refused midway leaves the payload start unknown, so the plain search for
    // the end_header line supplies the size. It seeks back to 0 itself, and the checker's source
    // must not be used after that.
    if (!checker.payloadFound()) verdict.payloadBytes = bytesAfterEndHeaderLine(*buffer, size);
    return verdict;
}

}  // namespace ornapcl
