#pragma once

#include <atomic>

namespace me {

// Where the adjustment view learns whether the user holds the mouse button down.
class MouseButtonSource {
public:
    virtual ~MouseButtonSource() = default;
    // The system treats the right button as the primary one.
    virtual bool buttonsSwapped() const = 0;
    virtual bool isLeftDown() const = 0;
    virtual bool isRightDown() const = 0;
};

bool isPrimaryMouseButtonDown(const MouseButtonSource& source);

// The buttons as the framework last saw them. The X server has already applied a swapped
// button mapping, so the left button is the primary one.
MouseButtonSource& systemMouseButtons();

// Buttons set by hand, for tests.
class SettableMouseButtons final : public MouseButtonSource {
public:
    void setSwapped(bool swapped) { swapped_ = swapped; }
    void setLeft(bool down) { left_ = down; }
    void setRight(bool down) { right_ = down; }

    bool buttonsSwapped() const override { return swapped_; }
    bool isLeftDown() const override { return left_; }
    bool isRightDown() const override { return right_; }

private:
    std::atomic<bool> swapped_{false};
    std::atomic<bool> left_{false};
    std::atomic<bool> right_{false};
};

} // namespace me
