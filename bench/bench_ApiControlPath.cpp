// From a PATCH of the HTTP API (a plain TCP client in another thread) to the
// control datagram on the wire (received on loopback by the unit), against
// the panel path on the same engine and unit: a panel view model's setter on
// the UI thread, as bench_ControlPath measures it.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QUrl>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KelmPanelViewModelImpl/KelmPanelViewModel.h"
#include "support/ApiRig.h"
#include "support/Figure.h"
#include "support/ProcStats.h"
#include "support/UiThread.h"
#include "support/UnitSenders.h"

using namespace KelmBench;
using KelmControl::KelmPanelViewModelImpl::KelmPanelViewModel;

namespace {

std::uint32_t UnitAddress() {
    static const std::uint32_t network = 1u + static_cast<std::uint32_t>(::getpid()) % 250u;
    return (127u << 24) | (network << 16) | (16u << 8) | 1u;
}

// The unit: reports a status every 100 ms, takes every SetControl at once
// (answering with a status that confirms it) and records when each arrived.
class Unit {
public:
    explicit Unit(std::uint16_t enginePort) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(UnitAddress());
        address.sin_port = htons(UNIT_PORT);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::perror("bench: bind unit");
            std::exit(2);
        }
        m_engine.sin_family = AF_INET;
        m_engine.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_engine.sin_port = htons(enginePort);
        m_status = StatusDatagram(0x20000);
        m_thread = std::thread([this] { Loop(); });
    }
    ~Unit() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    // Arrival times of the control datagrams since the last Clear.
    std::vector<std::int64_t> Controls() {
        std::lock_guard lock(m_mutex);
        return m_controls;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_controls.clear();
    }

private:
    void Loop() {
        std::uint8_t buffer[2048];
        std::int64_t nextStatus = 0;
        while (!m_stop) {
            const std::int64_t now = NowNs();
            if (now >= nextStatus) {
                Send();
                nextStatus = now + 100'000'000;
            }
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, 10) <= 0) continue;
            const ssize_t size = ::recv(m_fd, buffer, sizeof buffer, 0);
            const std::int64_t at = NowNs();
            if (size != 24 || buffer[10] != 3) continue;  // keepalives and info requests
            {
                std::lock_guard lock(m_mutex);
                m_controls.push_back(at);
            }
            std::memcpy(m_status.data() + 16, buffer + 16, 4);  // the settings, not the meter
            m_status[23] = buffer[23];
            Send();
        }
    }
    void Send() {
        ::sendto(m_fd, m_status.data(), m_status.size(), 0,
                 reinterpret_cast<const sockaddr*>(&m_engine), sizeof m_engine);
    }

    int m_fd = -1;
    sockaddr_in m_engine{};
    std::array<std::uint8_t, 24> m_status{};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::int64_t> m_controls;
    std::thread m_thread;
};

// One keep-alive HTTP/1.1 connection to the API.
class HttpClient {
public:
    explicit HttpClient(std::uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::perror("bench: connect to the API");
            std::exit(2);
        }
    }
    ~HttpClient() { ::close(m_fd); }
    void Send(const std::string& request) {
        ::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    // The status code of the next whole answer; 0 when the connection ended.
    int Answer() {
        for (;;) {
            const auto head = m_buffer.find("\r\n\r\n");
            if (head != std::string::npos) {
                std::size_t length = 0;
                const auto field = m_buffer.find("Content-Length: ");
                if (field != std::string::npos && field < head) {
                    length = std::stoul(m_buffer.substr(field + 16));
                }
                if (m_buffer.size() >= head + 4 + length) {
                    const int code = std::atoi(m_buffer.c_str() + 9);
                    m_buffer.erase(0, head + 4 + length);
                    return code;
                }
            }
            char chunk[4096];
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (got <= 0) return 0;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

private:
    int m_fd = -1;
    std::string m_buffer;
};

std::int64_t Median(std::vector<std::int64_t> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::int64_t Worst(const std::vector<std::int64_t>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// From `start` to the next control datagram; `start` returns its own t0.
std::vector<std::int64_t> Latencies(Unit& unit, const std::function<std::int64_t(int)>& start) {
    std::vector<std::int64_t> latencies;
    const int samples = Smoke() ? 10 : 100;
    for (int i = 0; i < samples; ++i) {
        unit.Clear();
        const std::int64_t t0 = start(i);
        std::vector<std::int64_t> controls;
        for (int wait = 0; wait < 400 && (controls = unit.Controls()).empty(); ++wait) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (!controls.empty()) latencies.push_back(controls.front() - t0);
        // Past the commit pause, so that each change is the first after a quiet spell.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    return latencies;
}

void Measure(KelmPanelViewModel& panel, Unit& unit, std::uint16_t apiPort, const QString& id) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto viaPanel = Latencies(unit, [&](int i) {
        std::int64_t t0 = 0;
        RunOnUiThread([&] {
            t0 = NowNs();
            panel.SetInputGainPercent(10 + (i % 2) * 40 + i % 7);
        });
        return t0;
    });

    HttpClient client(apiPort);
    const std::string path =
        "/api/v1/units/" + QUrl::toPercentEncoding(id).toStdString();
    int refused = 0;
    const auto viaApi = Latencies(unit, [&](int i) {
        const std::string body = "{\"gain_raw\": " + std::to_string(40 + (i % 2) * 100 + i % 7) + "}";
        const std::string request = "PATCH " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        const std::int64_t t0 = NowNs();
        client.Send(request);
        // Answered once the unit confirmed: the next change starts from a quiet unit.
        if (client.Answer() != 200) ++refused;
        return t0;
    });
    if (refused) std::fprintf(stderr, "bench: %d PATCH not confirmed\n", refused);

    const double apiMedian = Median(viaApi) / 1000.0;
    const double panelMedian = Median(viaPanel) / 1000.0;
    const bool all = viaApi.size() == viaPanel.size() && refused == 0;
    Report({"api.patch_to_wire_median", apiMedian, panelMedian, "us", "<= 1000 us",
            apiMedian <= 1000 && all, 1});
    const double apiWorst = Worst(viaApi) / 1000.0;
    Report({"api.patch_to_wire_worst", apiWorst, Worst(viaPanel) / 1000.0, "us", "<= 5000 us",
            apiWorst <= 5000 && all, 1});
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    auto rig = std::make_unique<ApiRig>();
    Unit unit(rig->EnginePort());
    const QString id = rig->Report(UnitAddress(), UNIT_PORT);
    auto lease = rig->Lease(id);
    auto panel = std::make_shared<KelmPanelViewModel>(lease);
    const std::uint16_t apiPort = rig->StartApi();
    std::thread driver([&] {
        Measure(*panel, unit, apiPort, id);
        QuitUi();
    });
    app.exec();
    driver.join();
    panel.reset();
    rig.reset();
    return 0;
}
