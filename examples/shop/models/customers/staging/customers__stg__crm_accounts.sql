with source_accounts as (
  select * from __source('crm', 'accounts')
)
-- TODO: map the legacy account states
select
  account_id as customer_id,
  email,
  signup_date,
  is_active
from source_accounts
