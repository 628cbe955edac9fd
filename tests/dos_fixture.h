// A temporary folder mapped as drive C: for the DOS service tests, with
// helpers that make host files and read the host tree back.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_bios.h"
#include "dos/dos_drives.h"
#include "dos/dos_machine.h"
#include "host/machine.h"

// Gives each test an empty host folder mapped as drive C: and deletes it afterwards. SetUp fills
// root, which the helpers put before their relative paths, so they work only after it. Most
// helpers go straight to the host file system, while Names goes through the DOS search calls, so a
// test can compare both views.
class DosTest : public ::testing::Test {
protected:
    std::string root;  // host folder of drive C:

    void SetUp() override {
        // A fixed zone keeps local file times the same on every machine; tzset makes the C library
        // take it up.
        setenv("TZ", "UTC0", 1);
        tzset();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dostest-XXXXXX";
        // mkdtemp overwrites the X's in place, so it needs a writable, zero-terminated buffer.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        root = std::filesystem::canonical(name.data()).string();
        DosReset();
        DosMapDrive('C', root, "");
        dos::chdir("C:\\");
        dos::ioresult();
        dos::doserror = 0;
    }

    void TearDown() override {
        std::error_code ec;
        // A folder left without permissions would stop remove_all. The chmod runs before increment
        // descends into that folder, and links are skipped because chmod would follow them.
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
        std::filesystem::remove_all(root, ec);
    }

    std::string Host(const std::string& rel) const { return rel.empty() ? root : root + "/" + rel; }

    void Touch(const std::string& rel, const std::string& content = "", mode_t mode = 0644) const {
        std::filesystem::create_directories(std::filesystem::path(Host(rel)).parent_path());
        // The temporary stream closes at the end of this statement, so the content is written
        // before chmod can make the file read-only.
        std::ofstream(Host(rel), std::ios::binary) << content;
        ::chmod(Host(rel).c_str(), mode);
    }
    void MakeDir(const std::string& rel) const { std::filesystem::create_directories(Host(rel)); }

    std::string Read(const std::string& rel) const {
        std::ifstream in(Host(rel), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // lstat does not follow links, so a dangling link exists too.
    bool Exists(const std::string& rel) const {
        struct stat st;
        return lstat(Host(rel).c_str(), &st) == 0;
    }

    // Every host entry under the root with its kind, mode and contents, to
    // show that a refused operation changed nothing.
    std::map<std::string, std::string> Tree() const {
        std::map<std::string, std::string> tree;
        for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
            std::string rel = e.path().string().substr(root.size() + 1);
            struct stat st;
            lstat(e.path().c_str(), &st);
            std::string what = std::to_string(st.st_mode);
            // A 0644 file holding "abc" gives "33188:abc".
            if (S_ISREG(st.st_mode)) what += ":" + Read(rel);
            tree[rel] = what;
        }
        return tree;
    }

    // The names findfirst/findnext give, in order.
    static std::vector<std::string> Names(const std::string& path, uint8_t attr) {
        std::vector<std::string> names;
        dos::FileEntry f;
        dos::findfirst(path, attr, f);
        // Any nonzero doserror ends the loop, so a failed search also gives an empty list.
        while (dos::doserror == 0) {
            names.emplace_back(f.name.view());
            dos::findnext(f);
        }
        return names;
    }
};
