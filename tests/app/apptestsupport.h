#pragma once
// A fresh temporary folder per test and a window built with test seams.

#include "app/unit1.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace ardvane::testing {

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A window whose save dialog answers `saveAnswer`, whose error boxes are
// recorded in `errors`, and whose scratch file lives in a private folder.
class FormFixture : public ::testing::Test
{
protected:
    std::unique_ptr<TForm1> makeForm(FormOptions options = {})
    {
        options.scratchFolder = m_dir.filePath("cache");
        options.chooseSaveFile = [this](const QString &offered) {
            offeredNames << offered;
            return saveAnswer;
        };
        options.errorBox = [this](const QString &text) { errors << text; };
        return std::make_unique<TForm1>(std::move(options));
    }
    std::string path(const char *name) const { return m_dir.filePath(name).toStdString(); }

    QTemporaryDir m_dir;
    QString saveAnswer;
    QStringList offeredNames;
    QStringList errors;
};

} // namespace ardvane::testing
