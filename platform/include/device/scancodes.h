// PC set 1 scan codes of the keys the editor asks for.
#pragma once

namespace device::scan {

inline constexpr int kEscape = 0x01;
// Digit codes follow the key row, so 1 to 9 are the digit plus one (5 is 0x06), but 0 comes after
// 9 at 0x0B, not at 0x01, which is Escape.
inline constexpr int k1 = 0x02, k2 = 0x03, k3 = 0x04, k4 = 0x05, k5 = 0x06;
inline constexpr int k6 = 0x07, k7 = 0x08, k8 = 0x09, k9 = 0x0A, k0 = 0x0B;
inline constexpr int kBackspace = 0x0E;
inline constexpr int kTab = 0x0F;
// Letters are numbered by their place on a US keyboard, row by row, so a code cannot be computed
// from the alphabet: Q is 0x10, W 0x11, while A starts the next row at 0x1E.
inline constexpr int kQ = 0x10, kW = 0x11, kE = 0x12, kR = 0x13, kT = 0x14;
inline constexpr int kY = 0x15, kU = 0x16, kI = 0x17, kO = 0x18, kP = 0x19;
inline constexpr int kEnter = 0x1C;
inline constexpr int kA = 0x1E, kS = 0x1F, kD = 0x20, kF = 0x21, kG = 0x22;
inline constexpr int kH = 0x23, kJ = 0x24, kK = 0x25, kL = 0x26;
inline constexpr int kZ = 0x2C, kX = 0x2D, kC = 0x2E, kV = 0x2F, kB = 0x30;
inline constexpr int kN = 0x31, kM = 0x32;
inline constexpr int kAlt = 0x38;  // either Alt key
inline constexpr int kSpace = 0x39;
inline constexpr int kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F;
inline constexpr int kF6 = 0x40, kF7 = 0x41, kF8 = 0x42, kF9 = 0x43;
// Set 1 gives the grey arrow and page keys the keypad's codes behind an 0xE0 prefix; without the
// prefix, 0x48 stands for both Up and keypad 8.
inline constexpr int kUp = 0x48, kPageUp = 0x49, kKeypadMinus = 0x4A;
inline constexpr int kLeft = 0x4B, kRight = 0x4D, kKeypadPlus = 0x4E;
inline constexpr int kDown = 0x50, kPageDown = 0x51;

// Set 1 uses bit 7 to mark a key's release (Escape goes down as 0x01, up as 0x81), so key codes
// themselves stay below 0x80.
inline constexpr int kCount = 0x80;  // codes run from 0 to kCount - 1

}  // namespace device::scan
