/*
 * Builds package fixtures for the tests, in memory or on disk, as a binary header, an XML manifest
 * and then the entries' data back to back. The builders make one manifest element for each entry,
 * with an offset counted from the first data byte, wrap the elements in a root and put a header in
 * front that states the manifest's size. The manifest must therefore be complete before the header
 * is made. Plain file helpers and repeatable byte generators supply and check the contents.
 */
#include "package_builder.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace s3unpack::testing {

// The length goes out lowest byte first: 300, which is 0x12C, becomes 2C 01 00 00. Neither
// argument is checked, so a header can state a length that no manifest has; -1 becomes FF FF FF
// FF.
std::string package_header(std::int32_t manifest_length, std::string_view magic) {
    std::string header = {'\x07', '\0', '\0', '\0'};
    header += magic;
    header += {'\x01', '\0'};
    const auto length = static_cast<std::uint32_t>(manifest_length);
    for (int shift = 0; shift < 32; shift += 8) {
        header += static_cast<char>((length >> shift) & 0xFF);
    }
    return header;
}

std::string package_bytes(std::string_view manifest, std::string_view data) {
    std::string bytes = package_header(static_cast<std::int32_t>(manifest.size()));
    bytes += manifest;
    bytes += data;
    return bytes;
}

namespace {

std::string_view line_end(Layout layout) { return layout == Layout::lines ? "\r\n" : ""; }
std::string_view indent(Layout layout, int depth) {
    // The view points into a literal, so it outlives the call. Depth 2 gives four spaces; beyond
    // depth 4 the result stays at eight.
    return layout == Layout::lines ? std::string_view("        ").substr(0, 2 * depth) : "";
}

// Gives sixteen digits whatever the value, with leading zeros, so 0x5eed0001 becomes
// 0x000000005eed0001. The cut that makes the Crc field relies on this fixed width.
std::string hex64(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "0x";
    for (int shift = 60; shift >= 0; shift -= 4) {
        text += digits[(value >> shift) & 0xF];
    }
    return text;
}

}  // namespace

// Name, offset and length go in as given, neither escaped nor checked, so text that is no number
// or that breaks the XML can be put in an element. Offset comes before length in the parameters
// but after it in the element, and the compiler will not notice the two being swapped.
std::string packaged_file(std::string_view name, std::string_view offset, std::string_view length,
                          Layout layout) {
    const std::string_view nl = line_end(layout);
    std::string element = std::string(indent(layout, 1)) + "<PackagedFile>" + std::string(nl);
    const auto child = [&](std::string_view tag, std::string_view text) {
        element += std::string(indent(layout, 2)) + "<" + std::string(tag) + ">" + std::string(text) +
                   "</" + std::string(tag) + ">" + std::string(nl);
    };
    child("Name", name);
    child("Length", length);
    child("Offset", offset);
    element += std::string(indent(layout, 1)) + "</PackagedFile>" + std::string(nl);
    return element;
}

std::string manifest_of(std::string_view elements) {
    return "<Sims3Package>\r\n" + std::string(elements) + "</Sims3Package>\r\n";
}

std::string package_of(const std::vector<FixtureEntry>& entries) {
    std::string elements;
    std::string data;
    for (const FixtureEntry& entry : entries) {
        // The offset is the data's size before this entry is added: entries of 3 and 5 bytes get
        // offsets 0 and 3. An empty entry shares its offset with the next one.
        elements += packaged_file(entry.name, std::to_string(data.size()), std::to_string(entry.bytes.size()));
        data += entry.bytes;
    }
    return package_bytes(manifest_of(elements), data);
}

std::string realistic_package(const std::vector<FixtureEntry>& entries, Layout layout) {
    const std::string nl(line_end(layout));
    const std::string in1(indent(layout, 1)), in2(indent(layout, 2)), in3(indent(layout, 3));
    std::string manifest = "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + nl;
    manifest += "<Sims3Package Type=\"Sims3Pack\" SubType=\"0x00000000\">" + nl;
    manifest += in1 + "<ArchiveVersion>1.4</ArchiveVersion>" + nl;
    manifest += in1 + "<CodeVersion>0.0.0.0</CodeVersion>" + nl;
    manifest += in1 + "<GameVersion>0.0.0.0</GameVersion>" + nl;
    manifest += in1 + "<DisplayName><![CDATA[Garden Bench Set]]></DisplayName>" + nl;
    manifest += in1 + "<Description><![CDATA[A bench, a planter & a lamp.]]></Description>" + nl;
    manifest += in1 + "<PackageId>" + hex64(0x5eed0001) + "</PackageId>" + nl;
    manifest += in1 + "<Date>2026-12-30</Date>" + nl;
    manifest += in1 + "<LocalizedNames>" + nl;
    manifest += in2 + "<LocalizedName Language=\"en-US\"><![CDATA[Garden Bench Set]]></LocalizedName>" + nl;
    manifest += in2 + "<LocalizedName Language=\"de-DE\"><![CDATA[Gartenbank-Set]]></LocalizedName>" + nl;
    manifest += in1 + "</LocalizedNames>" + nl;

    std::string data;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FixtureEntry& entry = entries[i];
        const bool thumbnail = entry.name.ends_with(".png");
        const std::string type = thumbnail ? "png" : "Package";
        // The Crc and Guid are made from the index, not from the entry's bytes. Cutting ten
        // characters drops "0x" and the upper eight digits, so the first entry's Crc is c0ffee00.
        const std::string fields[] = {
            in2 + "<Type>" + type + "</Type>" + nl,
            in2 + "<Name>" + entry.name + "</Name>" + nl,
            in2 + "<Length>" + std::to_string(entry.bytes.size()) + "</Length>" + nl,
            in2 + "<Offset>" + std::to_string(data.size()) + "</Offset>" + nl,
            in2 + "<Crc>" + hex64(0xC0FFEE00u + i).substr(10) + "</Crc>" + nl,
            in2 + "<Guid>" + hex64(0x1234abcd5678ef00ull + i) + "</Guid>" + nl,
            in2 + "<ContentType>" + (thumbnail ? "thumbnail" : "Object") + "</ContentType>" + nl,
        };
        // Rotate the fields so each element lists them in another order.
        manifest += in1 + "<PackagedFile>" + nl;
        // Entry 0 starts with Type and entry 1 with Offset. As 3 and the seven fields share no
        // factor, seven entries in a row each start with a different field, and the eighth starts
        // with Type again.
        for (std::size_t k = 0; k < std::size(fields); ++k) {
            manifest += fields[(k + 3 * i) % std::size(fields)];
        }
        manifest += in1 + "</PackagedFile>" + nl;
        data += entry.bytes;
    }
    manifest += "</Sims3Package>" + nl;
    return package_bytes(manifest, data);
}

std::string numbered_name(std::size_t index) {
    // Appended to a string of its own: `"e" + std::to_string(index)` draws a
    // false -Wrestrict from GCC 12.
    return std::string("e").append(std::to_string(index)).append(".package");
}

std::vector<FixtureEntry> numbered_entries(std::size_t count, const std::function<std::string(std::size_t)>& bytes_of) {
    std::vector<FixtureEntry> entries;
    entries.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        entries.push_back({numbered_name(index), bytes_of(index)});
    }
    return entries;
}

namespace {

constexpr std::size_t mark_every = std::size_t{1} << 20;

// Runs from 1 to 255 and is never zero, so a mark stands out from the zeros around it. The values
// repeat after 255 marks: 254 gives 255, and 255 gives 1 again.
char mark(std::size_t mebibyte) { return static_cast<char>(1 + mebibyte % 255); }

// A stream keeps its error state, so one call after the last write also catches a failed open or
// an earlier failed write.
void check_written(const std::ostream& out, const std::filesystem::path& path) {
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

// Writes the same bytes that package_of returns, but sends each entry's data straight to the file
// instead of joining it all in memory first.
void write_package(const std::filesystem::path& path, const std::vector<FixtureEntry>& entries) {
    std::string elements;
    std::size_t offset = 0;
    for (const FixtureEntry& entry : entries) {
        elements += packaged_file(entry.name, std::to_string(offset), std::to_string(entry.bytes.size()));
        offset += entry.bytes.size();
    }
    const std::string manifest = manifest_of(elements);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << package_header(static_cast<std::int32_t>(manifest.size())) << manifest;
    for (const FixtureEntry& entry : entries) {
        out.write(entry.bytes.data(), static_cast<std::streamsize>(entry.bytes.size()));
    }
    check_written(out, path);
}

// The contents that write_package_with_large_entry gives its large entry, for comparison; the two
// loops must stay alike. A length of two and a half mebibytes holds marks 1, 2 and 3.
std::string large_entry_bytes(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t at = 0; at < length; at += mark_every) {
        bytes[at] = mark(at / mark_every);
    }
    return bytes;
}

// The entry named by `large` gives only its name and place; its own bytes are ignored in favour of
// `length` generated ones. The small entries' data is gathered first because its total size is the
// large entry's offset. With small entries of 3 and 5 bytes and the large one between them, the
// offsets are 0, 8 and 3.
void write_package_with_large_entry(const std::filesystem::path& path, const std::vector<FixtureEntry>& entries,
                                    std::string_view large, std::size_t length) {
    std::string data;
    for (const FixtureEntry& entry : entries) {
        if (entry.name != large) {
            data += entry.bytes;
        }
    }
    // The large entry keeps its place in the manifest; its bytes come last.
    std::string elements;
    std::size_t offset = 0;
    for (const FixtureEntry& entry : entries) {
        if (entry.name == large) {
            elements += packaged_file(large, std::to_string(data.size()), std::to_string(length));
        } else {
            elements += packaged_file(entry.name, std::to_string(offset), std::to_string(entry.bytes.size()));
            offset += entry.bytes.size();
        }
    }
    const std::string small = package_bytes(manifest_of(elements), data);
    write_file(path, small);
    // Growing the file fills the new part with zeros, so only the marks have to be written,
    // however large the entry is.
    std::filesystem::resize_file(path, small.size() + length);
    // Opened for reading as well because output mode alone would empty the file.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    for (std::size_t at = 0; at < length; at += mark_every) {
        out.seekp(static_cast<std::streamoff>(small.size() + at));
        out.put(mark(at / mark_every));
    }
    check_written(out, path);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// A file that cannot be opened gives an empty string, just as an empty file does; nothing is
// thrown.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The same size and seed give the same bytes on every run, and a shorter result is the start of a
// longer one with that seed.
std::string random_bytes(std::size_t size, std::uint64_t seed) {
    std::string bytes(size, '\0');
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < size; i += 8) {
        // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Takes each number lowest byte first, whatever the machine's byte order, and cuts the
        // last one short: a size of 10 uses eight bytes of the first number and two of the second.
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) {
            bytes[i + k] = static_cast<char>((z >> (8 * k)) & 0xFF);
        }
    }
    return bytes;
}

}  // namespace s3unpack::testing
