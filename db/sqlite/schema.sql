-- Schema of the procurement tables (SQLite). NVLSTR and STRPOS are registered on each connection.
CREATE TABLE FILIAL (
  CDFILIAL     VARCHAR(4)  NOT NULL PRIMARY KEY,
  NMFILIAL     VARCHAR(30) NOT NULL,
  CDFILCENTCMP VARCHAR(4)
);

CREATE TABLE REGIAO (
  CDREGIAO VARCHAR(3)  NOT NULL PRIMARY KEY,
  NMREGIAO VARCHAR(30) NOT NULL
);

CREATE TABLE OPERADOR (
  CDOPERADOR VARCHAR(12) NOT NULL PRIMARY KEY,
  NMOPERADOR VARCHAR(40) NOT NULL
);

CREATE TABLE COMPRADOR (
  CDOPERADOR VARCHAR(12) NOT NULL PRIMARY KEY REFERENCES OPERADOR (CDOPERADOR)
);

CREATE TABLE ARVPROD (
  CDARVPROD VARCHAR(20) NOT NULL PRIMARY KEY,
  NMARVPROD VARCHAR(50) NOT NULL,
  NRNIVEL   INTEGER     NOT NULL
);

CREATE TABLE PRODUTO (
  CDPRODUTO   VARCHAR(10) NOT NULL PRIMARY KEY,
  CDARVPROD   VARCHAR(20) NOT NULL UNIQUE,
  NMPRODUTO   VARCHAR(50) NOT NULL,
  SGUNIDADE   VARCHAR(6)  NOT NULL,
  CDCOMPRADOR VARCHAR(12) REFERENCES COMPRADOR (CDOPERADOR)
);
CREATE INDEX PRODUTO_NMPRODUTO ON PRODUTO (NMPRODUTO);

CREATE TABLE FORNECEDOR (
  CDFORNEC    VARCHAR(8)  NOT NULL PRIMARY KEY,
  NMFORNEC    VARCHAR(60) NOT NULL,
  CDREGIAO    VARCHAR(3)  NOT NULL REFERENCES REGIAO (CDREGIAO),
  TPPESSOA    CHAR(1)     NOT NULL CHECK (TPPESSOA IN ('J', 'F', 'O')),
  NRINSCRICAO VARCHAR(20),
  NRTELEFONE  VARCHAR(20),
  DSEMAIL     VARCHAR(60),
  IDATIVO     CHAR(1)     NOT NULL CHECK (IDATIVO IN ('S', 'N'))
);
CREATE INDEX FORNECEDOR_CDREGIAO ON FORNECEDOR (CDREGIAO);
-- SUP003's order (region, supplier name, supplier code) read from an index, suppliers one after another:
-- the first page comes without sorting every row (the products of each supplier come by PRODFORN's key).
CREATE INDEX FORNECEDOR_REGIAO_NOME ON FORNECEDOR (CDREGIAO, NMFORNEC, CDFORNEC);

CREATE TABLE PRODFORN (
  CDFORNEC  VARCHAR(8)  NOT NULL REFERENCES FORNECEDOR (CDFORNEC),
  CDPRODUTO VARCHAR(10) NOT NULL REFERENCES PRODUTO (CDPRODUTO),
  PRIMARY KEY (CDFORNEC, CDPRODUTO)
);
CREATE INDEX PRODFORN_CDPRODUTO ON PRODFORN (CDPRODUTO);

-- The search words of the product names (the lookup's word search): every word of a name, folded
-- as the application folds a typed text (accents off, lower case), split at blanks and punctuation;
-- kept current by triggers on PRODUTO. The application only reads it.
CREATE TABLE PRODUTO_PALAVRA (
  PALAVRA   VARCHAR(50) NOT NULL,
  CDARVPROD VARCHAR(20) NOT NULL,
  PRIMARY KEY (PALAVRA, CDARVPROD)
) WITHOUT ROWID;
CREATE INDEX PRODUTO_PALAVRA_CDARVPROD ON PRODUTO_PALAVRA (CDARVPROD, PALAVRA);
-- Where a name is folded step by step (SQLite has no TRANSLATE, and its parser allows only so many
-- nested calls), empty between statements.
CREATE TABLE PRODUTO_PALAVRA_NOME (
  CDARVPROD VARCHAR(20) NOT NULL PRIMARY KEY,
  NOME      VARCHAR(50)
);
CREATE TRIGGER PRODUTO_PALAVRA_AI AFTER INSERT ON PRODUTO
BEGIN
  INSERT OR REPLACE INTO PRODUTO_PALAVRA_NOME (CDARVPROD, NOME) VALUES (NEW.CDARVPROD, replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NEW.NMPRODUTO, 'À', 'a'), 'Á', 'a'), 'Â', 'a'), 'Ã', 'a'), 'Ä', 'a'), 'Å', 'a'), 'Ç', 'c'), 'È', 'e'), 'É', 'e'), 'Ê', 'e'), 'Ë', 'e'), 'Ì', 'i'), 'Í', 'i'), 'Î', 'i'), 'Ï', 'i'), 'Ñ', 'n'), 'Ò', 'o'), 'Ó', 'o'), 'Ô', 'o'), 'Õ', 'o'));
  UPDATE PRODUTO_PALAVRA_NOME SET NOME = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NOME, 'Ö', 'o'), 'Ù', 'u'), 'Ú', 'u'), 'Û', 'u'), 'Ü', 'u'), 'Ý', 'y'), 'Ø', 'ø'), 'Æ', 'æ'), 'Ð', 'ð'), 'Þ', 'þ'), 'à', 'a'), 'á', 'a'), 'â', 'a'), 'ã', 'a'), 'ä', 'a'), 'å', 'a'), 'ç', 'c'), 'è', 'e'), 'é', 'e'), 'ê', 'e') WHERE CDARVPROD = NEW.CDARVPROD;
  UPDATE PRODUTO_PALAVRA_NOME SET NOME = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NOME, 'ë', 'e'), 'ì', 'i'), 'í', 'i'), 'î', 'i'), 'ï', 'i'), 'ñ', 'n'), 'ò', 'o'), 'ó', 'o'), 'ô', 'o'), 'õ', 'o'), 'ö', 'o'), 'ù', 'u'), 'ú', 'u'), 'û', 'u'), 'ü', 'u'), 'ý', 'y'), 'ÿ', 'y') WHERE CDARVPROD = NEW.CDARVPROD;
  UPDATE PRODUTO_PALAVRA_NOME SET NOME = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(lower(NOME), '-', ' '), ',', ' '), '.', ' '), '/', ' '), '(', ' '), ')', ' '), '&', ' '), '''', ' '), '"', ' '), '+', ' '), '%', ' '), '*', ' '), ':', ' '), ';', ' '), '!', ' '), '?', ' '), '#', ' '), '@', ' '), '[', ' '), ']', ' ') WHERE CDARVPROD = NEW.CDARVPROD;
  UPDATE PRODUTO_PALAVRA_NOME SET NOME = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NOME, '{', ' '), '}', ' '), '<', ' '), '>', ' '), '=', ' '), '\', ' '), '|', ' '), '_', ' '), '~', ' '), '`', ' '), '^', ' '), '$', ' '), '°', ' ') WHERE CDARVPROD = NEW.CDARVPROD;
  INSERT OR IGNORE INTO PRODUTO_PALAVRA (PALAVRA, CDARVPROD)
    SELECT J.value, N.CDARVPROD FROM PRODUTO_PALAVRA_NOME N, json_each('["' || replace(N.NOME, ' ', '","') || '"]') J WHERE N.CDARVPROD = NEW.CDARVPROD AND J.value <> '';
  DELETE FROM PRODUTO_PALAVRA_NOME WHERE CDARVPROD = NEW.CDARVPROD;
END;
CREATE TRIGGER PRODUTO_PALAVRA_AU AFTER UPDATE OF CDARVPROD, NMPRODUTO ON PRODUTO
BEGIN
  DELETE FROM PRODUTO_PALAVRA WHERE CDARVPROD = OLD.CDARVPROD;
  INSERT OR REPLACE INTO PRODUTO_PALAVRA_NOME (CDARVPROD, NOME) VALUES (NEW.CDARVPROD, replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NEW.NMPRODUTO, 'À', 'a'), 'Á', 'a'), 'Â', 'a'), 'Ã', 'a'), 'Ä', 'a'), 'Å', 'a'), 'Ç', 'c'), 'È', 'e'), 'É', 'e'), 'Ê', 'e'), 'Ë', 'e'), 'Ì', 'i'), 'Í', 'i'), 'Î', 'i'), 'Ï', 'i'), 'Ñ', 'n'), 'Ò', 'o'), 'Ó', 'o'), 'Ô', 'o'), 'Õ', 'o'));
  UPDATE PRODUTO_PALAVRA_NOME SET NOME = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NOME, 'Ö', 'o'), 'Ù', 'u'), 'Ú', 'u'), 'Û', 'u'), 'Ü', 'u'), 'Ý', 'y'), 'Ø', 'ø'), 'Æ', 'æ'), 'Ð', 'ð'), 'Þ', 'þ'), 'à', 'a'), 'á', 'a'), 'â', 'a'), 'ã', 'a'), 'ä', 'a'), 'å', 'a'), 'ç', 'c'), 'è', 'e'), 'é', 'e'), 'ê', 'e') WHERE CDARVPROD = NEW.CDARVPROD;
  UPDATE PRODUTO_PALAVRA_NOME SET NOME = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NOME, 'ë', 'e'), 'ì', 'i'), 'í', 'i'), 'î', 'i'), 'ï', 'i'), 'ñ', 'n'), 'ò', 'o'), 'ó', 'o'), 'ô', 'o'), 'õ', 'o'), 'ö', 'o'), 'ù', 'u'), 'ú', 'u'), 'û', 'u'), 'ü', 'u'), 'ý', 'y'), 'ÿ', 'y') WHERE CDARVPROD = NEW.CDARVPROD;
  UPDATE PRODUTO_PALAVRA_NOME SET NOME = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(lower(NOME), '-', ' '), ',', ' '), '.', ' '), '/', ' '), '(', ' '), ')', ' '), '&', ' '), '''', ' '), '"', ' '), '+', ' '), '%', ' '), '*', ' '), ':', ' '), ';', ' '), '!', ' '), '?', ' '), '#', ' '), '@', ' '), '[', ' '), ']', ' ') WHERE CDARVPROD = NEW.CDARVPROD;
  UPDATE PRODUTO_PALAVRA_NOME SET NOME = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NOME, '{', ' '), '}', ' '), '<', ' '), '>', ' '), '=', ' '), '\', ' '), '|', ' '), '_', ' '), '~', ' '), '`', ' '), '^', ' '), '$', ' '), '°', ' ') WHERE CDARVPROD = NEW.CDARVPROD;
  INSERT OR IGNORE INTO PRODUTO_PALAVRA (PALAVRA, CDARVPROD)
    SELECT J.value, N.CDARVPROD FROM PRODUTO_PALAVRA_NOME N, json_each('["' || replace(N.NOME, ' ', '","') || '"]') J WHERE N.CDARVPROD = NEW.CDARVPROD AND J.value <> '';
  DELETE FROM PRODUTO_PALAVRA_NOME WHERE CDARVPROD = NEW.CDARVPROD;
END;
CREATE TRIGGER PRODUTO_PALAVRA_AD AFTER DELETE ON PRODUTO
BEGIN
  DELETE FROM PRODUTO_PALAVRA WHERE CDARVPROD = OLD.CDARVPROD;
END;
