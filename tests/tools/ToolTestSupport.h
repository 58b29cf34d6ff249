// Runs lumora-host in-process and gives each test a scratch folder.
#pragma once

#include <string>
#include <vector>

namespace lumora::test {

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

RunResult runHost(const std::vector<std::string>& args);

// A fresh folder, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

// Columns of a CSV table by header name, every row after the header.
std::vector<std::vector<std::string>> readCsv(const std::string& text);

}  // namespace lumora::test
