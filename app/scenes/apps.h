#pragma once

// What the apps grid and the apps list share: the screen itself, built from the values in
// which the two differ.

#include "app/libs/core/View.h"

#include <memory>
#include <string>

namespace kalvo::scenes {

struct AppsLook {
    int perRow = 1;
    double tileWidth = 0; // 0: the content width
    double tileHeight = 90;
    double rowGap = 0;
    double pictureWidth = 0, pictureHeight = 0;
    bool gridPicture = true; // GridImgId / GridImg_url, else ListImgId / ListImg_url
    std::string cacheSuffix; // "_grid.png"
    std::string enterEvent;
    bool highlightRemote = true; // after a touch: the menu's screenManager, else changeSubScreen
};

// The picture of an app in the temporary directory: its picture id (or its Id without one),
// made a plain file name, and the suffix.
std::string appPictureFile(const std::string& pictureId, const std::string& suffix);

std::unique_ptr<View> newAppsScreen(AppContext& context, const Value& params, const AppsLook& look);

}
