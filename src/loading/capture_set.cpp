// The path constructor: opens a capture set, the base PLY file and its
// companion layers, converting the PTX scans found beside it.
#include <cstdio>
#include <string>
#include <vector>

#include "ORNA_TOOL_PCL.h"
#include "platform/messages.h"
#include "cloud/wrapper_access.h"
#include "conversion/ptx_conversion.h"
#include "loading/capture_names.h"
#include "platform/directory_listing.h"
#include "platform/input_file.h"

namespace TORVEN_PCL {

PointCloudWrapper::PointCloudWrapper(char* path) : PointCloudWrapper() {
    // Held open, unread, for the whole load, as the base file's first reader.
    const ornapcl::platform::InputFile testStream(path);
    if (!testStream.isOpen()) {
        ornapcl::say("\n\nERROR el fichero no existe (%s)", path);
        return;
    }
    ficheroAbierto = true;

    const std::string callerPath(path);
    const ornapcl::BasePath base = ornapcl::analyseBasePath(callerPath);
    if (base.error == ornapcl::BasePathError::notPly) {
        ornapcl::say("\n\nERROR el fichero no es PLY (%s)", base.working.c_str());
        return;
    }
    if (base.error == ornapcl::BasePathError::noDirectory) {
        ornapcl::say("\n\nERROR el fichero no tiene path (%s)", base.working.c_str());
        return;
    }

    // Every text shown and every name rule uses the upper-cased path; the file
    // system is reached through the caller's own spelling, which upper-casing
    // maps position by position.
    struct LayerFile {
        std::string shown;  // the path as messages and tag rules see it
        std::string real;   // the path that reaches the file
        std::string description;
    };
    std::vector<LayerFile> layers{{base.working, callerPath, "XYZ"}};
    ornapcl::say("\n\nCargando fichero: %s ...", base.working.c_str());
    ornapcl::say("\nPalabra a buscar en el resto de fichero:%s", base.searchWord.c_str());

    const std::string shownDirectory = base.working.substr(0, base.directoryLength);
    const std::string realDirectory = callerPath.substr(0, base.directoryLength);
    ornapcl::say("\nsearch_path: %s", (shownDirectory + "/*.*").c_str());

    std::vector<std::string> listing;
    // A base file right under the root has an empty directory part: the pattern "/*.*" lists the root.
    if (ornapcl::platform::listFiles(realDirectory.empty() ? "/" : realDirectory, listing)) {
        ornapcl::sortListing(listing);
        for (const std::string& name : listing) ornapcl::say("\n\t - %s", name.c_str());
    } else {
        ornapcl::say("\nERROR hFind");
    }
    ornapcl::say("\nFicheros encontrados: %d", static_cast<int>(listing.size()));

    int k = 0;
    for (const std::string& name : listing) {
        ornapcl::say("\nFichero %d: %s", ++k, name.c_str());
        const ornapcl::NameVerdict verdict = ornapcl::judgeName(name, base.searchWord);
        if (verdict.ply) {
            ornapcl::say("\t-PLY-");
            if (verdict.companion) {
                layers.push_back({shownDirectory + "/" + name, realDirectory + "/" + name, verdict.tag});
                ornapcl::say("\t-%s- OK", verdict.tag.c_str());
            }
        }
        // A converter's own output is read as a layer, never converted again.
        if (verdict.ptx && !verdict.converted) {
            ornapcl::say("\t-PTX-");
            ornapcl::convertPtx((realDirectory + "/" + name).c_str(), shownDirectory + "/" + name, true);
        }
    }
    ornapcl::say("\n--------------------------------");

    const bool multiLayer = layers.size() >= 2;
    int i = 0;
    for (const LayerFile& layer : layers) {
        ornapcl::say("\n #%d: %s (%s)", ++i, layer.shown.c_str(), layer.description.c_str());
        addDescripcionColor(layer.description.c_str());
        ornapcl::WrapperAccess::readLayer(*this, layer.real.c_str(), layer.shown, multiLayer);
    }
}

}  // namespace TORVEN_PCL
