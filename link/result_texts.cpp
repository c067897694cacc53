#include "link/result_texts.h"

#include "core/str_printf.h"

namespace tarvek {

namespace {

// Texts of the full 8-bit codes. A unit that sends one of these means it, rather than the
// low-code text its lower seven bits would select (0xE0 would otherwise read as 0x60, "no
// response from the programming interface").
const char* HighCodeText(uint8_t code) {
  switch (code) {
    case 0xA6:
      return "USB设备接收超时！";
    case 0xB2:
      return "ID 检查错误或不匹配!";
    case 0xE0:
      return "USB设备通讯错误！";
    case 0xFA:
      return "Socket Detect Error or Not Connected!";
    case 0xFB:
      return "Socket Life Time is Out of Cycles!";
    case 0xFD:
      return "Socket Is Not Identificated!";
    default:
      return nullptr;
  }
}

const char* LowCodeText(uint8_t code) {
  switch (code) {
    case 4:
    case 7:
      return "芯片错误：Arm Fault响应!";
    case 11:
      return "芯片错误: 无响应!";
    case 16:
      return "芯片已被写保护！";
    case 19:
      return "芯片已被读保护！";
    case 21:
      return "命令执行失败!";
    case 32:
      return "数据包错误！";
    case 37:
      return "命令不正确或不认识!";
    case 44:
      return "Flash Memory错误！";
    case 49:
      return "数据编程校验错误!";
    case 52:
      return "芯片校验和不正确！";
    case 54:
      return "芯片型号错误或不存在!";
    case 56:
      return "芯片型号与厂家不匹配!";
    case 64:
      return "命令执行超时!";
    case 69:
      return "命令执行错误!";
    case 71:
      return "写产品代码数据错误";
    case 96:
      return "编程接口错误：无响应!";
    default:
      return nullptr;
  }
}

}  // namespace

std::string ResultText(uint8_t code) {
  if (IsSuccessCode(code)) return "操作成功！";
  if (const char* text = HighCodeText(code)) return text;
  if (const char* text = LowCodeText(static_cast<uint8_t>(code & 0x7F))) return text;
  return StrPrintf("操作失败！错误代码: 0%d/0x%02x", code, code);
}

}  // namespace tarvek
