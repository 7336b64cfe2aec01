// Our own: one editor at a time. A program that shows a database file for editing holds it from the open until it
// closes it, as office programs hold a document; another program shows it only for reading and our writers refuse
// to change it, naming the holder.
#pragma once

#include <cstdint>
#include <string>

#include "afx/CString.h"

// The hold is a lock of an open file description (not of the process) on bytes of the file that the database
// engine never locks: it takes no lock of the engine's, so another program may still read the file, and it goes
// with the process however that ends. Its length carries the holder's process number, so that anyone who asks the
// file which lock stands on its hold's bytes (another user of a team folder too) names the holder.
class CDaoFileHold
{
public:
    CDaoFileHold() = default;
    ~CDaoFileHold();
    CDaoFileHold(const CDaoFileHold&) = delete;
    CDaoFileHold& operator=(const CDaoFileHold&) = delete;

    // Takes the hold on the file at path (one already held is given up first). False when another process holds
    // it: heldBy then names the file and the holder ("Die Datei '…' ist in Bearbeitung (anna, Tenvaro Prozess
    // 4711)."). True also where there is nothing to hold (the file cannot be opened for writing here, or this
    // process holds it already through another hold), and then IsHeld() stays false.
    bool Take(const CString& path, CString& heldBy);
    // Gives the hold up; nothing happens without one.
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // Whether another process holds the file at path (or the file of that device and inode): the text naming the
    // file and the holder, empty when nobody or this process does. Asked of the file itself (see
    // dao_detail::AskFileLock): it costs what the locks of this one file cost, and the holder is named (see
    // dao_detail::LockHolderText) only when there is one. A holder on another computer of a network share is seen
    // too, as the file server keeps his hold.
    static CString HeldElsewhere(const std::string& path);
    static CString HeldElsewhere(const std::string& path, std::uint64_t device, std::uint64_t inode);
    // The same without naming the holder: for a question asked again and again.
    static bool IsHeldElsewhere(const std::string& path);

private:
    int m_fd = -1;
};
