#pragma once
// A display server of the test program's own (Xvfb on a free display number), for tests
// that need what only a real window system does (the pointer, the fonts and metrics of a
// real platform). Made as a global object, before main() makes the application object: it
// points DISPLAY at the server and the Qt platform at xcb. Without Xvfb nothing changes.

class QProcess;

namespace kt {

class DisplayServer {
public:
    DisplayServer(int width = 1024, int height = 768);
    ~DisplayServer();
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;
    bool up() const { return m_up; }

private:
    void stop();
    QProcess* m_xvfb = nullptr;
    bool m_up = false;
};

} // namespace kt
