// kelvarn-pack extract: one entry through the demo's own reader, LoadArchiveEntry.
#include "archive/DataArchive.h"
#include "platform/d3dx/dxtrace.h"
#include "tools/fileio/FileIo.h"
#include "tools/pack/PackCommands.h"

namespace kelvarn::pack {

namespace {

// The reader reports every fault through the trace routine; here the first one is the error.
void KeepFirst(const TraceRecord& record, void* user) {
    // RunExtract reads an empty string as "no fault", so a record without a message must still
    // leave some text here. Later records are ignored.
    auto* first = static_cast<std::string*>(user);
    if (first->empty()) {
        *first = record.message.empty() ? "archive reader failed" : record.message;
    }
}

} // namespace

int RunExtract(const std::vector<std::string>& args) {
    std::string archive, name, out;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            if (i + 1 == args.size()) {
                return Fail(kExitUsage, "-o needs a FILE");
            }
            out = args[++i];
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) {
        return Fail(kExitUsage, "extract needs ARCHIVE and NAME");
    }
    archive = positional[0];
    name = positional[1];
    if (out.empty()) {
        out = name;
    }

    std::string fault;
    SetTraceRecorder(&KeepFirst, &fault);
    ArchiveBuffer data;
    LoadArchiveEntry(archive.c_str(), name.c_str(), data);
    SetTraceRecorder(nullptr, nullptr);
    if (!fault.empty()) {
        return Fail(kExitError, fault);
    }
    std::string error;
    if (!fileio::WriteWholeFile(out, data, error)) {
        return Fail(kExitError, error);
    }
    return kExitOk;
}

} // namespace kelvarn::pack
