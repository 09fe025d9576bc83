#pragma once
// A whole file as text; empty when it cannot be read.

#include <fstream>
#include <sstream>
#include <string>

inline std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
