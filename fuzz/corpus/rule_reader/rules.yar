import "hash"
private rule Macho { condition: uint32(0) == 0xfeedfacf or uint32(0) == 0xcafebabe }
rule ELFCurl : tag1 tag2
{
    meta:
        description = "ELF that fetches"
        version = 2
        private = true
    strings:
        $a = { 7F 45 4C 46 [2-4] ?? 01 }
        $b = "curl" nocase wide ascii
        $c = "/bin/sh" fullword
        $d = { 62 (69 | 6F) 6E [-] 73 68 }
    condition:
        filesize < 2MB and uint32be(0) == 0x7f454c46 and ($a at 0) and 2 of ($b, $c, $d) and
        hash.md5(0, filesize) != "00000000000000000000000000000000"
}
rule Any { strings: $x = "EICAR" condition: any of them }
rule Sha { condition: hash.sha256(0, filesize) == "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" }
rule Regex { strings: $r = /ab+c/ condition: $r }
// a comment { }
/* block "comment" */
rule Cut { strings: $a = "x" condition:
