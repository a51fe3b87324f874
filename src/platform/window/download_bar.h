// The bar at the foot of the window that shows the downloads the user
// confirmed: each file's name and progress with Cancel while it comes in,
// then Open and Show in Folder; each row is dismissed on its own.
#pragma once

#include "platform/web/downloads.h"
#include "platform/window/file_opener.h"

using GtkWidget = struct _GtkWidget;

namespace platform {

inline constexpr const char* DownloadBarName = "plotvane-download-bar";
inline constexpr const char* DownloadRowName = "plotvane-download";
inline constexpr const char* DownloadFileName = "plotvane-download-name";
inline constexpr const char* DownloadStatusName = "plotvane-download-status";
inline constexpr const char* DownloadProgressName = "plotvane-download-progress";
inline constexpr const char* DownloadCancelName = "plotvane-download-cancel";
inline constexpr const char* DownloadOpenName = "plotvane-download-open";
inline constexpr const char* DownloadShowName = "plotvane-download-show";
inline constexpr const char* DownloadDismissName = "plotvane-download-dismiss";

// Main thread. The bar (what reveals it), hidden until a download is shown;
// `page` takes the focus when the row that had it goes.
GtkWidget* new_download_bar(GtkWidget* page, LaunchPreparer prepare_launch);

// Main thread. Shows each download it is given in `bar` (what
// new_download_bar gave), while the bar lives.
DownloadShelf download_shelf(GtkWidget* bar);

}  // namespace platform
