// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/workdir.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace vxtest {

void workdir::enter(const std::string& prefix) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    home = cwd;
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    path = tmpl;
    ASSERT_EQ(chdir(path.c_str()), 0);
}

void workdir::leave() {
    EXPECT_EQ(chdir(home.c_str()), 0);
    EXPECT_EQ(rmdir(path.c_str()), 0);
}

std::vector<std::string> workdir::names() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

void workdir::clear() const {
    for (const std::string& n : names()) {
        std::string p = path + "/" + n;
        if (unlink(p.c_str()) != 0) rmdir(p.c_str());
    }
}

std::string readfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writefile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace vxtest
