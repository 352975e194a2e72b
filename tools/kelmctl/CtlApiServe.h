#pragma once

#include <memory>

#include "CtlOptions.h"
#include "Services/ApiService.h"
#include "Services/Engine.h"

namespace KelmControl::Tools {

struct ApiServing {
    // Null when the settings leave the API off and no --http-port asks for it.
    std::unique_ptr<Services::ApiService> Service;
    int Exit = 0;  // EXIT_NETWORK when the port cannot be had
};

// `serve`'s HTTP API: on with "httpEnabled" or --http-port (which wins over "httpPort").
ApiServing StartApiServe(const CtlOptions& options, Services::Engine& engine);

}  // namespace KelmControl::Tools
