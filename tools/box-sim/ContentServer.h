#pragma once
// The operator's content server: the apps document (at both of its paths), the promo document
// with its picture and landing page, channel logos and app tile pictures. Pictures are
// generated once and kept. A file under the assets folder at the same path as a request takes
// the place of what would be generated; in a JSON file from there, "${CONTENT}" stands for
// "http://host:port" of this server.

#include <map>
#include <mutex>
#include <string>

#include "box-sim/Guide.h"
#include "box-sim/Operator.h"
#include "box-sim/Request.h"

namespace boxsim {

class ContentServer {
public:
    ContentServer(std::string baseUrl, const Guide& guide, const OperatorData& operatorData, std::string assetsFolder);

    Reply handle(const Request& request);

private:
    std::optional<Reply> fromAssets(const std::string& path) const;
    std::optional<std::string> generatedPicture(const std::string& path) const;

    const std::string m_baseUrl;
    const Guide& m_guide;
    const OperatorData& m_operator;
    const std::string m_assets;

    std::mutex m_mutex;
    std::map<std::string, std::string> m_pictures; // path -> PNG, generated on first request
};

} // namespace boxsim
