/*
 * Gives the page tests a parent widget that answers the pages' questions from public fields and
 * writes the commands it receives as text into calls. A test sets the fields, lets the page act,
 * then compares the list, including its order.
 */
#pragma once
// A stand-in for the main window: offers the page services and records
// what the pages ask of it.
#include <QKeyEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "shell/page_services.h"

struct PageTestHost : QWidget, PageServices {
    bool detector = false;
    bool streaming = false;
    bool coreUser = false;
    bool zeroPageVisible = false;
    bool takeGraphKeys = false;
    std::string user;
    std::vector<std::string> calls;

    bool HasDetector() override { return detector; }
    bool IsDetectorStreaming() override { return streaming; }
    void SetStatusLamps(bool on) override { calls.push_back(on ? "lamps on" : "lamps off"); }
    bool IsCoreUser() override { return coreUser; }
    // Changes the flag without an entry in calls, unlike SetCoreUser, which does both.
    void SetCoreUserFlag(bool on) override { coreUser = on; }
    std::string RunHeaderUserName() override { return user; }
    void SetCoreUser(const std::string& name, bool flag) override {
        coreUser = flag;
        calls.push_back("core user " + name + (flag ? " 1" : " 0"));
    }
    void SnapshotZeroPageIfVisible() override {
        // Records nothing while the zero page is hidden, so an entry means that a snapshot was
        // really due.
        if (zeroPageVisible) calls.push_back("zero snapshot");
    }
    bool FilterGraphPageKey(QKeyEvent* event) override {
        // Recorded before the answer is given, so refused keys appear in the list too.
        calls.push_back("graph key " + std::to_string(event->key()));
        return takeGraphKeys;
    }
};
