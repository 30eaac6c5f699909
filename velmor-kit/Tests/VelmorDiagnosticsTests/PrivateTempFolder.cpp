#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

// The log of a test program lies in the temporary folder. Several test processes run at once, so each
// gets a temporary folder of its own before anything logs: then a test that reads the log reads only
// its own process's lines.
class PrivateTempFolder : public testing::Environment {
public:
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("TMPDIR", QFile::encodeName(m_dir->path()));
    }
    void TearDown() override { m_dir.reset(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

const testing::Environment* const registered = testing::AddGlobalTestEnvironment(new PrivateTempFolder);

} // namespace
