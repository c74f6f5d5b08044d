#include "window/dropped_files.h"

#include <glib.h>

namespace zerlino {

std::optional<std::string> localPathFromUri(const std::string& uri) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    // A file on another machine cannot be opened under this path here.
    const bool local = host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0;
    std::optional<std::string> out;
    if (path && local && path[0] == '/') out = std::string(path);
    g_free(path);
    g_free(host);
    return out;
}

DroppedPaths localPathsFromUriList(const std::string& uriList) {
    DroppedPaths out;
    gchar** uris = g_uri_list_extract_uris(uriList.c_str());
    for (gchar** u = uris; u && *u; ++u) {
        if (auto path = localPathFromUri(*u)) out.paths.push_back(std::move(*path));
        else ++out.refused;
    }
    g_strfreev(uris);
    return out;
}

}  // namespace zerlino
