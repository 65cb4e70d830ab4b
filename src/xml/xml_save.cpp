// SPDX-License-Identifier: BSD-3-Clause
#include "xml/xml_save.h"

#include <cstddef>

#include "common/error.h"
#include "file/file_sink.h"
#include "file/write_signal.h"
#include "xml/xml_printer.h"

namespace gridquill::xml {

namespace {

// The printer's sink over the file layer's buffered writer, which knows
// nothing of documents.
class FileCharSink final : public XmlCharSink {
public:
    explicit FileCharSink(file::FileSink& file) noexcept : file_(file) {}
    void write(const void* data, std::size_t size) override { file_.write(data, size); }

private:
    file::FileSink& file_;
};

}  // namespace

void saveXmlDocument(const XmlDocument& document, const char* fileName) {
    if (fileName == nullptr) throw Error("saveXmlDocument: no file name is given");
    // Outlives the sink: a signal raised by its last write is taken back
    // only after the file is finished or given up.
    const file::WriteSignalGuard writeSignals(file::WriteSignalGuard::Writes::Own);
    file::FileSink file(fileName, file::currentFileByteLimit());
    try {
        FileCharSink sink(file);
        printXml(sink, &document);
        file.close();
    } catch (...) {
        // A partial document must not pass for a finished one.
        file.discard();
        throw;
    }
}

}  // namespace gridquill::xml
