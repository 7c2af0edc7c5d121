-- Adds the search words of the product names to an existing database of the schema and fills them.
-- Run once with a writing user; then grant SELECT on PRODUTO_PALAVRA to the reader, as on PRODUTO.

-- The search words of the product names (the lookup's word search): every word of a name, folded
-- as the application folds a typed text (accents off, lower case), split at blanks and punctuation;
-- kept current by triggers on PRODUTO. The application only reads it.
CREATE TABLE PRODUTO_PALAVRA (
  PALAVRA   VARCHAR(50) NOT NULL,
  CDARVPROD VARCHAR(20) NOT NULL,
  CONSTRAINT PK_PRODUTO_PALAVRA PRIMARY KEY (PALAVRA, CDARVPROD)
);
-- The lookup's name order (name, then code) read from an index, a page at a time.
CREATE INDEX PRODUTO_NMPRODUTO_CDARVPROD ON PRODUTO (NMPRODUTO, CDARVPROD);
CREATE INDEX PRODUTO_PALAVRA_CDARVPROD ON PRODUTO_PALAVRA (CDARVPROD, PALAVRA);

-- The words of a name, folded: accents off, lower case, split at blanks and punctuation.
SET TERM ^ ;
CREATE PROCEDURE SUP_PALAVRAS (NOME VARCHAR(50) CHARACTER SET UTF8)
  RETURNS (PALAVRA VARCHAR(50) CHARACTER SET UTF8)
AS
  DECLARE T VARCHAR(50) CHARACTER SET UTF8;
  DECLARE C VARCHAR(1) CHARACTER SET UTF8;
  DECLARE I INTEGER = 1;
BEGIN
  T = REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(LOWER(NOME), 'à', 'a'), 'á', 'a'), 'â', 'a'), 'ã', 'a'), 'ä', 'a'), 'å', 'a'), 'ç', 'c'), 'è', 'e'), 'é', 'e'), 'ê', 'e'), 'ë', 'e'), 'ì', 'i'), 'í', 'i'), 'î', 'i'), 'ï', 'i'), 'ñ', 'n'), 'ò', 'o'), 'ó', 'o'), 'ô', 'o'), 'õ', 'o'), 'ö', 'o'), 'ù', 'u'), 'ú', 'u'), 'û', 'u'), 'ü', 'u'), 'ý', 'y'), 'ÿ', 'y');
  PALAVRA = '';
  WHILE (I <= CHAR_LENGTH(T)) DO
  BEGIN
    C = SUBSTRING(T FROM I FOR 1);
    IF (POSITION(C IN ' -,./()&''"+%*:;!?#@[]{}<>=\|_~`^$°') > 0) THEN
    BEGIN
      IF (PALAVRA <> '') THEN
        SUSPEND;
      PALAVRA = '';
    END
    ELSE
      PALAVRA = PALAVRA || C;
    I = I + 1;
  END
  IF (PALAVRA <> '') THEN
    SUSPEND;
END^

CREATE TRIGGER PRODUTO_PALAVRA_T FOR PRODUTO AFTER INSERT OR UPDATE OR DELETE
AS
BEGIN
  IF (NOT INSERTING) THEN
    DELETE FROM PRODUTO_PALAVRA WHERE CDARVPROD = OLD.CDARVPROD;
  IF (NOT DELETING) THEN
    INSERT INTO PRODUTO_PALAVRA (PALAVRA, CDARVPROD)
      SELECT DISTINCT PALAVRA, NEW.CDARVPROD FROM SUP_PALAVRAS(NEW.NMPRODUTO);
END^
SET TERM ; ^

INSERT INTO PRODUTO_PALAVRA (PALAVRA, CDARVPROD)
  SELECT DISTINCT W.PALAVRA, P.CDARVPROD FROM PRODUTO P CROSS JOIN SUP_PALAVRAS(P.NMPRODUTO) W;
COMMIT;
