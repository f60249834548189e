// The signature of "Big Morlap" as KESTRUM applies it: a near jump at the
// start, the jump target 2251 to 2499 bytes before the end of the file, and
// the bytes 90 51 BE 01 at the jump displacement plus 7.
rule BigMorlap
{
  condition:
    filesize >= 100 and
    uint8(0) == 0xE9 and
    filesize - uint16(1) > 2250 and
    filesize - uint16(1) < 2500 and
    uint32(uint16(1) + 7) == 0x01BE5190
}
