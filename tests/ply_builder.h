// PLY files for the tests, written line by line and record by record: ASCII or
// binary in either byte order, properties of every type, lists, any elements,
// odd headers, and files cut anywhere.
//
//   PlyBuilder ply(PlyEncoding::binaryBigEndian);
//   ply.comment("two points").element("vertex", 2).properties(kPlyXyzRgb);
//   ply.record({1, 2, 3, 255, 0, 0}).record({4, 5, 6, 0, 255, 0});
//   dir.write("s.ply", ply.str());          // or ply.truncated(1, 5): record 0 and 5 bytes of record 1
//
// A record's values are its properties' in order; a list takes its count, then
// that many items. Types are the eight of the PLY format in both spellings,
// and int64 (long), uint64 (ulong) and bool (a byte). ASCII values are written in the shortest form that reads
// back as the same double, binary ones as the property's type. The header a
// builder declares and the records it is given are independent, so a file can
// declare more records than it holds, or fewer.
#ifndef ORNA_TEST_PLY_BUILDER_H
#define ORNA_TEST_PLY_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace orna::test {

enum class PlyEncoding { ascii, binaryLittleEndian, binaryBigEndian };

// An encoding with a name, for tables of cases: "ascii", "binary_big_endian".
struct NamedEncoding {
    const char* name;
    PlyEncoding encoding;
};
inline void PrintTo(const NamedEncoding& e, std::ostream* os) { *os << e.name; }

// Vertex properties, as after "property ". Inline, so that constants of other
// files built from them at start-up find them made.
inline const std::vector<std::string> kPlyXyz = {"float x", "float y", "float z"};
inline const std::vector<std::string> kPlyXyzRgb = {"float x",   "float y",     "float z",
                                                    "uchar red", "uchar green", "uchar blue"};

// The values of a record, of whatever number types: plyValues(x, y, z, red, green, blue).
template <typename... Numbers>
std::vector<double> plyValues(Numbers... values) {
    return {static_cast<double>(values)...};
}

class PlyBuilder {
public:
    // Starts the header with "ply" and the format line of `encoding`, or, with
    // `preamble` false, with nothing: the caller writes whatever lines it wants.
    explicit PlyBuilder(PlyEncoding encoding = PlyEncoding::ascii, bool preamble = true);

    // Header lines. Each is written as given and ended by lineEnd(); element and
    // property lines also declare what the records are encoded by.
    PlyBuilder& line(const std::string& text);
    PlyBuilder& comment(const std::string& text);
    PlyBuilder& element(const std::string& name, std::uint64_t count);
    // The count as written, for counts that are no number of records: "-3", "", "99999999999999999999".
    PlyBuilder& element(const std::string& name, const std::string& count);
    PlyBuilder& property(const std::string& typeAndName);  // "float x", "list uchar int vertex_indices"
    PlyBuilder& properties(const std::vector<std::string>& typesAndNames);
    // What ends header lines and ASCII records from here on: "\r\n" for a CR-LF file.
    PlyBuilder& lineEnd(const std::string& end);
    // No "end_header" line, even before data.
    PlyBuilder& withoutEndHeader();

    // Data. The first data ends the header; no header line may follow it.
    PlyBuilder& record(const std::vector<double>& values);  // of the first element named "vertex"
    template <typename... Numbers>
    PlyBuilder& record(Numbers... values) {
        return record(plyValues(values...));
    }
    PlyBuilder& recordOf(const std::string& element, const std::vector<double>& values);
    PlyBuilder& data(const std::string& bytes);  // as given: a hand-made line, bytes of no record
    // One value of a PLY type ("uchar", "float64") outside any record, in a
    // binary file's byte order: list counts that lie, records cut short.
    PlyBuilder& value(const std::string& type, double number);

    // The whole file so far; "end_header" is written if no data came yet.
    std::string str() const;
    std::size_t size() const;
    // Offsets in str() where the vertex records end, one per vertex record.
    std::vector<std::size_t> recordEnds() const;
    // The file cut after `records` vertex records and `extraBytes` more.
    std::string truncated(std::size_t records, std::size_t extraBytes = 0) const;

private:
    struct Property {
        std::string name;
        int type = -1;       // index in the type table; -1 for a type no record can encode
        int countType = -1;  // for a list
        bool list = false;
    };
    struct Element {
        std::string name;
        std::vector<Property> properties;
    };

    void endHeader();
    void declare(const std::string& text);
    void encode(const Element& element, const std::vector<double>& values);
    void put(int type, double value);  // in binary

    PlyEncoding encoding_;
    std::string lineEnd_ = "\n";
    std::string header_;
    std::string data_;
    bool ended_ = false;
    bool endLine_ = true;
    std::vector<Element> elements_;
    std::size_t vertexStart_ = 0;          // in data_
    std::vector<std::size_t> vertexEnds_;  // in data_
};

}  // namespace orna::test

#endif
