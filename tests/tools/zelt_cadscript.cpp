// Runs a command-line script (a file, or standard input with "-") against a plan view without a window and
// prints the resulting drawing, dimensions, history and undo depth as JSON.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "cad/cad_script.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelt_cadscript SCRIPT (or - for standard input)\n");
        return 2;
    }
    std::string text;
    if (std::string(argv[1]) == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream f(argv[1], std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "[cad] cannot read the script %s\n", argv[1]);
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::string json, error;
    if (!zelt::runCadScript(text, json, &error)) {
        std::fprintf(stderr, "[cad] %s\n", error.c_str());
        return 1;
    }
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}
