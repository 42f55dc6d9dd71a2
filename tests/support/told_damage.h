#pragma once
// The damage filedata tells while this lives, in order. Unhooked on the way
// out, also when a failed assertion leaves the test early.
#include <string>
#include <vector>

#include "shell/filedata.h"

class ToldDamage {
public:
    ToldDamage() {
        filedata::SetDamageNotifier([this](const std::string& text) { texts.push_back(text); });
    }
    ~ToldDamage() { filedata::SetDamageNotifier(nullptr); }
    ToldDamage(const ToldDamage&) = delete;
    ToldDamage& operator=(const ToldDamage&) = delete;

    // As at a program start: every damaged file is told again.
    void Restart() {
        filedata::ForgetToldDamage();
        texts.clear();
    }

    std::vector<std::string> texts;
};
