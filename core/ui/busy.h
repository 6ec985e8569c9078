#pragma once
// The hourglass pointer. Setting it twice does not stack override cursors, and
// one reset always restores the normal pointer.
namespace lumo {

class BusyCursor {
public:
    static void set(bool busy);
    static bool isBusy();

    // Shows the normal pointer while a message box is up, then puts back what was.
    class Pause {
    public:
        Pause();
        ~Pause();

    private:
        bool was_;
    };

    // Busy for the lifetime of the scope.
    class Scope {
    public:
        Scope() : was_(isBusy()) { set(true); }
        ~Scope() { set(was_); }

    private:
        bool was_;
    };
};

} // namespace lumo
