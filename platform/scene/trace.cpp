#include "platform/scene/trace.h"

#include "platform/scene/time.h"

namespace dh {

void Trace::emit(std::string_view event, nlohmann::json fields) {
    if (!enabled()) return;
    nlohmann::json line = {{"frame", time_.frame()}, {"t", time_.time()}, {"event", event}};
    for (auto& [k, v] : fields.items()) line[k] = std::move(v);
    if (out_) *out_ << line.dump() << '\n';
    if (listener_) listener_(line);
}

}  // namespace dh
