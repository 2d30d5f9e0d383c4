#pragma once
// A temporary folder for one test: new and empty, of a name that no other
// folder has, and removed with everything in it when the object goes. For the
// tests that link no Qt; the others take QTemporaryDir.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace ardvane::testing {

class TemporaryFolder
{
public:
    // Makes the folder in the system's temporary folder, its name `prefix`
    // (which holds no "/") and six characters that make it new. Throws
    // std::filesystem::filesystem_error when it cannot be made.
    explicit TemporaryFolder(std::string_view prefix = "ardvane-test")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::filesystem::filesystem_error(
                "cannot make a temporary folder", pattern,
                std::error_code(errno, std::generic_category()));
        m_path = pattern;
    }
    // Removes the folder and all it holds; a failure to remove is not one of
    // the test's.
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // The path of `name` in the folder.
    std::string pathOf(std::string_view name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace ardvane::testing
