#pragma once
// Finds a change that would undo an earlier update: a bundle built from the package's content
// alone (or from a state that lacks a published update) puts back assets as they were before
// that update, and every app that takes it loses what the update brought.
//
// For each bundle of the change that earlier updates shipped, the newest shipped copy is read
// from its update archive and held against the change's copy asset by asset: an asset whose
// bytes differ from the newest shipped ones but equal those of the package or of an older
// shipped copy is put back. Archives and bundles are read through their indexes, entry by entry
// in bounded pieces (nothing is unpacked, memory stays small whatever their size), and every
// count, length and offset is checked against the file before it is used.
#include <string>
#include <vector>

namespace host {

class RevertCheck {
public:
    struct Published {
        std::string version;
        std::string archivePath;  // the update's archive on disk
    };

    // One problem a bundle that puts back assets, naming the bundle, the update it undoes and
    // the assets. published is oldest first; archives that are missing or unreadable are
    // named in warnings and skipped.
    static std::vector<std::string> Problems(const std::string& changedFolder, const std::string& packageFolder,
                                             const std::vector<Published>& published, std::vector<std::string>& warnings);
};

}  // namespace host
