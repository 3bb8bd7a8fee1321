#include "platform/scene/trace.h"

#include "platform/base/data_file.h"
#include "platform/scene/time.h"

namespace dh {

namespace {

/// Makes every string and key valid UTF-8, so a file name or a path from the command line
/// cannot make a trace line unwritable.
void make_valid(nlohmann::json& j) {
    if (j.is_string()) {
        auto& s = j.get_ref<std::string&>();
        s = valid_utf8(s);
    } else if (j.is_array()) {
        for (auto& e : j) make_valid(e);
    } else if (j.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto& [k, v] : j.items()) {
            make_valid(v);
            out[valid_utf8(k)] = std::move(v);
        }
        j = std::move(out);
    }
}

}  // namespace

void Trace::emit(std::string_view event, nlohmann::json fields) {
    if (!enabled()) return;
    nlohmann::json line = {{"frame", time_.frame()}, {"t", time_.time()}, {"event", valid_utf8(event)}};
    for (auto& [k, v] : fields.items()) line[k] = std::move(v);
    make_valid(line);
    if (out_) *out_ << line.dump() << '\n';
    if (listener_) listener_(line);
}

}  // namespace dh
