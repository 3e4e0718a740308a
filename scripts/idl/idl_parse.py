"""Reads the part of MIDL that ClipwerkLib.idl uses, and what the interfaces to come will use:
attribute lists (with directions, size_is, id, propget/propput), interfaces derived from a base,
dispinterfaces with properties and methods, a library holding coclasses and interfaces. Every
error names the file and the line."""

import re
from dataclasses import dataclass, field


class IdlError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: error: {message}")


@dataclass
class Token:
    kind: str  # "name", "number", "string", "uuid" or "punct"
    text: str
    line: int


@dataclass
class Attribute:
    name: str
    args: list  # the argument texts, strings without their quotes
    line: int


@dataclass
class Param:
    attributes: list
    type: str  # normalised: "unsigned long*", "BSTR", "SAFEARRAY(BSTR)*"
    name: str
    line: int

    def has(self, name):
        return any(a.name == name for a in self.attributes)


@dataclass
class Method:
    attributes: list
    returns: str
    name: str
    params: list
    line: int

    def attribute(self, name):
        return next((a for a in self.attributes if a.name == name), None)


@dataclass
class Interface:
    kind: str  # "interface" or "dispinterface"
    name: str
    base: str
    attributes: list
    methods: list = field(default_factory=list)
    properties: list = field(default_factory=list)
    line: int = 0

    def attribute(self, name):
        return next((a for a in self.attributes if a.name == name), None)


@dataclass
class Coclass:
    name: str
    attributes: list
    interfaces: list  # (attributes, name) in order
    line: int

    def attribute(self, name):
        return next((a for a in self.attributes if a.name == name), None)


@dataclass
class Library:
    name: str
    attributes: list
    line: int

    def attribute(self, name):
        return next((a for a in self.attributes if a.name == name), None)


@dataclass
class Idl:
    interfaces: list = field(default_factory=list)
    coclasses: list = field(default_factory=list)
    library: Library = None


_TOKEN = re.compile(
    r'(?P<space>[ \t\r\f\v]+)|(?P<newline>\n)|(?P<comment>//[^\n]*|/\*.*?\*/)'
    r'|(?P<string>"(?:[^"\\\n]|\\.)*")'
    r'|(?P<uuid>[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})'
    r'|(?P<number>0[xX][0-9A-Fa-f]+|\d+(?:\.\d+)?)|(?P<name>[A-Za-z_]\w*)'
    r'|(?P<punct>[\[\](){};:,*=<>|&+-])',
    re.S,
)


def tokenize(path, text):
    tokens = []
    line = 1
    position = 0
    while position < len(text):
        match = _TOKEN.match(text, position)
        if match is None:
            raise IdlError(path, line, f"unexpected character {text[position]!r}")
        kind = match.lastgroup
        value = match.group()
        if kind in ("string", "number", "name", "punct", "uuid"):
            if kind == "string":
                value = value[1:-1]
            tokens.append(Token(kind, value, line))
        line += value.count("\n") if kind != "string" else 0
        position = match.end()
    return tokens, line


class Parser:
    def __init__(self, path, text):
        self.path = path
        self.tokens, self.last_line = tokenize(path, text)
        self.at = 0

    # The token stream.
    def peek(self, offset=0):
        index = self.at + offset
        return self.tokens[index] if index < len(self.tokens) else None

    def line(self):
        token = self.peek()
        return token.line if token else self.last_line

    def fail(self, message, line=None):
        raise IdlError(self.path, line or self.line(), message)

    def take(self, text=None, kind=None):
        token = self.peek()
        if token is None:
            self.fail(f"the file ends where {text or kind} is expected")
        if (text is not None and token.text != text) or (kind is not None and token.kind != kind):
            shown = "string" if token.kind == "string" else repr(token.text)
            self.fail(f"expected {text or kind}, found {shown}")
        self.at += 1
        return token

    def accept(self, text):
        token = self.peek()
        if token is not None and token.kind != "string" and token.text == text:
            self.at += 1
            return True
        return False

    # Attribute lists: [name, name(arg, ...), ...]
    def attributes(self):
        found = []
        if not self.accept("["):
            return found
        while True:
            token = self.take(kind="name")
            args = []
            if self.accept("("):
                args = self.attribute_args()
            found.append(Attribute(token.text, args, token.line))
            if self.accept("]"):
                return found
            self.take(",")

    def attribute_args(self):
        args = []
        current = []
        depth = 0
        while True:
            token = self.take()
            if token.kind != "string" and token.text == "(":
                depth += 1
            elif token.kind != "string" and token.text == ")":
                if depth == 0:
                    args.append(" ".join(current))
                    return args
                depth -= 1
            elif token.kind != "string" and token.text == "," and depth == 0:
                args.append(" ".join(current))
                current = []
                continue
            current.append(token.text)

    # The file.
    def parse(self):
        idl = Idl()
        while self.peek() is not None:
            self.top_level(idl, inside_library=False)
        return idl

    def top_level(self, idl, inside_library):
        if self.accept("import") or self.accept("importlib"):
            if self.peek() and self.peek().text == "(":
                self.take("(")
                self.take(kind="string")
                self.take(")")
            else:
                self.take(kind="string")
            self.take(";")
            return
        line = self.line()
        attributes = self.attributes()
        keyword = self.take(kind="name")
        if keyword.text in ("interface", "dispinterface"):
            idl.interfaces.append(self.interface(keyword.text, attributes, keyword.line))
        elif keyword.text == "coclass":
            idl.coclasses.append(self.coclass(attributes, keyword.line))
        elif keyword.text == "library" and not inside_library:
            if idl.library is not None:
                self.fail("a second library", keyword.line)
            idl.library = Library(self.take(kind="name").text, attributes, keyword.line)
            self.take("{")
            while not self.accept("}"):
                if self.peek() is None:
                    self.fail(f"the library opened on line {keyword.line} is not closed")
                self.top_level(idl, inside_library=True)
            self.accept(";")
        else:
            self.fail(f"expected interface, dispinterface, coclass or library, found "
                      f"{keyword.text!r}", line)

    def interface(self, kind, attributes, line):
        name = self.take(kind="name").text
        base = ""
        if self.accept(":"):
            base = self.take(kind="name").text
        if self.accept(";"):  # a forward declaration
            return Interface(kind, name, base, attributes, line=line)
        found = Interface(kind, name, base, attributes, line=line)
        self.take("{")
        section = "methods"
        while not self.accept("}"):
            if self.peek() is None:
                self.fail(f"the {kind} {name} opened on line {line} is not closed")
            if kind == "dispinterface" and self.peek().text in ("properties", "methods") and \
                    self.peek(1) is not None and self.peek(1).text == ":":
                section = self.take().text
                self.take(":")
                continue
            if section == "properties":
                member_line = self.line()
                member_attributes = self.attributes()
                member_type = self.type_name()
                found.properties.append(Param(member_attributes, member_type,
                                              self.take(kind="name").text, member_line))
                self.take(";")
            else:
                found.methods.append(self.method())
        self.accept(";")
        return found

    def coclass(self, attributes, line):
        name = self.take(kind="name").text
        self.take("{")
        interfaces = []
        while not self.accept("}"):
            if self.peek() is None:
                self.fail(f"the coclass {name} opened on line {line} is not closed")
            member_attributes = self.attributes()
            keyword = self.take(kind="name")
            if keyword.text not in ("interface", "dispinterface"):
                self.fail(f"expected interface or dispinterface in coclass {name}, found "
                          f"{keyword.text!r}", keyword.line)
            interfaces.append((member_attributes, self.take(kind="name").text))
            self.take(";")
        self.accept(";")
        return Coclass(name, attributes, interfaces, line)

    def method(self):
        line = self.line()
        attributes = self.attributes()
        returns = self.type_name()
        name = self.take(kind="name").text
        self.take("(")
        params = []
        if not self.accept(")"):
            if self.peek().text == "void" and self.peek(1) and self.peek(1).text == ")":
                self.take("void")
                self.take(")")
            else:
                while True:
                    params.append(self.param())
                    if self.accept(")"):
                        break
                    self.take(",")
        self.take(";")
        return Method(attributes, returns, name, params, line)

    def param(self):
        line = self.line()
        attributes = self.attributes()
        type_name = self.type_name()
        name = self.take(kind="name").text
        return Param(attributes, type_name, name, line)

    # A type: [const] [unsigned|signed] name[(inner)] then any stars.
    def type_name(self):
        words = []
        if self.accept("const"):
            words.append("const")
        for sign in ("unsigned", "signed"):
            if self.accept(sign):
                words.append(sign)
        token = self.peek()
        if token is None or token.kind != "name":
            if words and words[-1] in ("unsigned", "signed"):
                words.append("int")
            else:
                self.fail("expected a type" + (f", found {token.text!r}" if token else ""))
        else:
            words.append(self.take(kind="name").text)
        if words[-1] in ("short", "long") and self.peek() and self.peek().text == "int":
            self.take("int")
        if self.peek() is not None and self.peek().text == "(" and words[-1] == "SAFEARRAY":
            self.take("(")
            words[-1] += "(" + self.type_name() + ")"
            self.take(")")
        text = " ".join(words)
        while self.accept("*"):
            text += "*"
        return text


def parse(path):
    with open(path, encoding="utf-8") as source:
        text = source.read()
    return Parser(path, text).parse()
