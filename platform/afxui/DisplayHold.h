// A connection to the X server held while a program makes its application object.
//
// A server whose last client leaves resets itself, and a program connecting at that moment is turned away ("no Qt
// platform plugin could be initialized"); a script that polls the server for windows leaves it again and again. The
// first connection is tried for a few seconds; once it stands, the server keeps running while Qt connects:
//
//   auto hold = std::make_unique<CDisplayHold>();
//   QApplication app(argc, argv);
//   hold.reset();
//
// Nothing is held without libxcb, without an X display, or on another of Qt's platforms.
#pragma once

class CDisplayHold
{
public:
    CDisplayHold();
    ~CDisplayHold();
    CDisplayHold(const CDisplayHold&) = delete;
    CDisplayHold& operator=(const CDisplayHold&) = delete;

private:
    void* m_connection = nullptr;
};
