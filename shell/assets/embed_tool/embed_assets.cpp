// quenby-embed-assets <folder> <output.cpp> <symbol>
// Writes a C++ source that defines `const EmbeddedAssetTable <symbol>`: every
// file under the folder, brotli-compressed, keyed by "/" + its relative path.
// The output is rewritten only when the folder's content changed, so the
// build does not recompile an unchanged page.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

namespace fs = std::filesystem;

namespace {
// One file of the page. `bytes` is the raw content until main has written the file's array; after
// that it holds the text of two sizes.
struct Input {
    std::string key;
    std::string bytes;
};

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A 64-bit hash over the symbol and then each key and content in list order, so the list must be
// sorted first. The 0xff mixed in after each string marks its end: "ab" then "c" feeds a different
// sequence from "a" then "bc". Unsigned overflow wraps by definition, so the result is the same on
// every platform.
std::uint64_t fingerprint(const std::vector<Input>& inputs, const std::string& symbol) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;
    };
    mix(symbol);
    for (const Input& input : inputs) {
        mix(input.key);
        mix(input.bytes);
    }
    return h;
}

// A C string literal; octal escapes cannot run into the next character.
std::string c_literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        // The question mark is escaped too, so that no trigraph can form in the literal.
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            // Three digits are the most an octal escape takes: a newline before the digit 1 is
            // written \0121 and reads back as \012 followed by 1.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

bool compress(const std::string& bytes, std::string& out) {
    size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    // The bound is 0 when it would not fit in size_t; the input size plus some slack is tried
    // then.
    if (size == 0) size = bytes.size() + 1024;
    out.resize(size);
    // `size` goes in as the buffer's capacity and comes out as the compressed length, to which the
    // buffer is cut below.
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return false;
    out.resize(size);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <folder> <output.cpp> <symbol>\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    const fs::path output = argv[2];
    const std::string symbol = argv[3];

    std::vector<Input> inputs;
    std::error_code error;
    // A folder that cannot be opened or advanced through sets `error`, which ends the loop and is
    // reported after it.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        // generic_string writes forward slashes on every platform, so js/app.js under the folder
        // gets the key "/js/app.js".
        inputs.push_back({"/" + fs::relative(it->path(), folder).generic_string(), read_all(it->path())});
    }
    if (error) {
        std::fprintf(stderr, "cannot read %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    // Directory order is unspecified. Without the sort, the same files could give another
    // fingerprint and another output.
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.key < b.key; });

    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "// fingerprint %016llx\n",
                  static_cast<unsigned long long>(fingerprint(inputs, symbol)));
    {
        std::ifstream existing(output);
        std::string first;
        // getline drops the newline that the stamp carries, so it is put back for the comparison.
        // A missing or empty output fails the read and is written anew.
        if (std::getline(existing, first) && first + "\n" == stamp) return 0;
    }

    std::ostringstream out;
    out << stamp << "// Written by quenby-embed-assets from the page's output folder.\n"
        << "#include \"embedded_assets.h\"\n\nnamespace {\n";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string packed;
        if (!compress(inputs[i].bytes, packed)) {
            std::fprintf(stderr, "cannot compress %s\n", inputs[i].key.c_str());
            return 1;
        }
        out << "// " << inputs[i].key << ": " << packed.size() << " of " << inputs[i].bytes.size() << " bytes\n"
            << "const unsigned char stored_" << i << "[] = {";
        // Even an empty file compresses to at least one byte, so the array always has an element.
        for (std::size_t b = 0; b < packed.size(); ++b) {
            if (b % 24 == 0) out << "\n";
            out << static_cast<unsigned>(static_cast<unsigned char>(packed[b])) << ",";
        }
        out << "};\n";
        // The raw content is no longer needed, so its place takes the last two fields of the table
        // entry: 3050 bytes packed into 812 become "812, 3050".
        inputs[i].bytes = std::to_string(packed.size()) + ", " + std::to_string(inputs[i].bytes.size());
    }
    // C++ has no zero-length arrays, so an empty folder gets a null table. Both forms say `extern`
    // because a const at namespace scope is otherwise private to its source file.
    if (inputs.empty()) {
        out << "}  // namespace\n\nextern const EmbeddedAssetTable " << symbol << "{nullptr, 0};\n";
    } else {
        out << "const EmbeddedAsset entries[] = {\n";
        for (std::size_t i = 0; i < inputs.size(); ++i)
            out << "    {" << c_literal(inputs[i].key) << ", stored_" << i << ", " << inputs[i].bytes << "},\n";
        out << "};\n}  // namespace\n\nextern const EmbeddedAssetTable " << symbol << "{entries, "
            << inputs.size() << "};\n";
    }

    // Written beside the output and renamed over it, so a failed write leaves the earlier output
    // as it was. The block below closes the stream before the rename.
    const fs::path temporary = output.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    fs::rename(temporary, output, error);
    if (error) {
        std::fprintf(stderr, "cannot write %s: %s\n", output.c_str(), error.message().c_str());
        return 1;
    }
    return 0;
}
