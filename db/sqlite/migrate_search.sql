-- Adds the search words of the product names to an existing database of the schema and fills them.
-- Run once with a writing user.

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

INSERT INTO PRODUTO_PALAVRA_NOME (CDARVPROD, NOME) SELECT CDARVPROD, replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NMPRODUTO, 'À', 'a'), 'Á', 'a'), 'Â', 'a'), 'Ã', 'a'), 'Ä', 'a'), 'Å', 'a'), 'Ç', 'c'), 'È', 'e'), 'É', 'e'), 'Ê', 'e'), 'Ë', 'e'), 'Ì', 'i'), 'Í', 'i'), 'Î', 'i'), 'Ï', 'i'), 'Ñ', 'n'), 'Ò', 'o'), 'Ó', 'o'), 'Ô', 'o'), 'Õ', 'o') FROM PRODUTO;
UPDATE PRODUTO_PALAVRA_NOME SET NOME = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NOME, 'Ö', 'o'), 'Ù', 'u'), 'Ú', 'u'), 'Û', 'u'), 'Ü', 'u'), 'Ý', 'y'), 'Ø', 'ø'), 'Æ', 'æ'), 'Ð', 'ð'), 'Þ', 'þ'), 'à', 'a'), 'á', 'a'), 'â', 'a'), 'ã', 'a'), 'ä', 'a'), 'å', 'a'), 'ç', 'c'), 'è', 'e'), 'é', 'e'), 'ê', 'e');
UPDATE PRODUTO_PALAVRA_NOME SET NOME = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NOME, 'ë', 'e'), 'ì', 'i'), 'í', 'i'), 'î', 'i'), 'ï', 'i'), 'ñ', 'n'), 'ò', 'o'), 'ó', 'o'), 'ô', 'o'), 'õ', 'o'), 'ö', 'o'), 'ù', 'u'), 'ú', 'u'), 'û', 'u'), 'ü', 'u'), 'ý', 'y'), 'ÿ', 'y');
UPDATE PRODUTO_PALAVRA_NOME SET NOME = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(lower(NOME), '-', ' '), ',', ' '), '.', ' '), '/', ' '), '(', ' '), ')', ' '), '&', ' '), '''', ' '), '"', ' '), '+', ' '), '%', ' '), '*', ' '), ':', ' '), ';', ' '), '!', ' '), '?', ' '), '#', ' '), '@', ' '), '[', ' '), ']', ' ');
UPDATE PRODUTO_PALAVRA_NOME SET NOME = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NOME, '{', ' '), '}', ' '), '<', ' '), '>', ' '), '=', ' '), '\', ' '), '|', ' '), '_', ' '), '~', ' '), '`', ' '), '^', ' '), '$', ' '), '°', ' ');
INSERT OR IGNORE INTO PRODUTO_PALAVRA (PALAVRA, CDARVPROD)
  SELECT J.value, N.CDARVPROD FROM PRODUTO_PALAVRA_NOME N, json_each('["' || replace(N.NOME, ' ', '","') || '"]') J WHERE J.value <> '';
DELETE FROM PRODUTO_PALAVRA_NOME;
